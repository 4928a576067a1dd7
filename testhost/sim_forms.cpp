// The simulated host's form records and plain blocks, each with guard bytes
// on both sides, and the snapshots that show which bytes a call changed.

#include <algorithm>
#include <cstring>

#include "testhost/facts.h"
#include "testhost/form_store.h"

namespace testhost {

// Keeps every record in a vector with guard bytes before and after it, and hands out the address
// just past the front guard. That address is also the key in forms_ or blockStorage_, so lookups
// and snapshots need only the pointer a caller already holds. To see what a call changed, take a
// Snap before it and pass that to Changed afterwards. Methods built on FindForm, Snap or NewBlock
// leave the locking to them.
std::uint8_t* FormStore::NewForm(std::uint32_t formType, std::uint32_t size, std::uint32_t formId) {
    std::lock_guard lock(mutex_);
    FormRecord rec;
    rec.formType = formType;
    rec.size = size;
    // A form of 32 bytes takes 160: 64 of guard, the record, 64 of guard.
    rec.storage.assign(size + 2 * kGuardBytes, kCanary);
    rec.bytes = rec.storage.data() + kGuardBytes;
    // Only the form id is written; the other bytes keep the canary until a test sets them.
    PutU32(rec.bytes, form_at::kFormId, formId);
    // The high word is 1 and the low word a running number: number 5 gives 0x0000000100000005.
    rec.handle = (static_cast<ObjectHandle>(0x0001) << 32) | nextHandle_++;
    std::uint8_t* form = rec.bytes;
    formByHandle_[rec.handle] = form;
    // Moving the record moves its vector, whose buffer stays where it is, so the form's address
    // remains valid.
    forms_.emplace(form, std::move(rec));
    return form;
}

FormRecord* FormStore::FindForm(const void* form) {
    std::lock_guard lock(mutex_);
    auto it = forms_.find(form);
    return it == forms_.end() ? nullptr : &it->second;
}

const FormRecord* FormStore::RecordByHandle(ObjectHandle handle) const {
    std::lock_guard lock(mutex_);
    auto it = formByHandle_.find(handle);
    if (it == formByHandle_.end()) return nullptr;
    // NewForm fills both maps together, so a known handle has a record.
    return &forms_.at(it->second);
}

ObjectHandle FormStore::HandleOf(const void* form) const {
    std::lock_guard lock(mutex_);
    auto it = forms_.find(form);
    return it == forms_.end() ? kInvalidHandle : it->second.handle;
}

void FormStore::Invalidate(const void* form) {
    // The record and its handle stay; only the flag changes. An unknown form is ignored.
    if (FormRecord* rec = FindForm(form)) rec->valid = false;
}

std::uint8_t* FormStore::MakeMovementType(const void* form, std::uint32_t size) {
    std::uint8_t* movement = NewBlock(size);
    if (FormRecord* rec = FindForm(form)) rec->movement = movement;
    return movement;
}

void* FormStore::MovementFor(const void* form) const {
    std::lock_guard lock(mutex_);
    auto it = forms_.find(form);
    return it == forms_.end() ? nullptr : it->second.movement;
}

std::uint8_t* FormStore::NewBlock(std::uint32_t size, std::uint8_t fill) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> storage(size + 2 * kGuardBytes, kCanary);
    std::memset(storage.data() + kGuardBytes, fill, size);
    std::uint8_t* start = storage.data() + kGuardBytes;
    blockStorage_.emplace(start, std::move(storage));
    return start;
}

// An unknown start gives an empty snapshot, for which Changed lists nothing.
Snapshot FormStore::Snap(const void* recordStart) const {
    std::lock_guard lock(mutex_);
    if (auto it = forms_.find(recordStart); it != forms_.end()) return it->second.storage;
    if (auto it = blockStorage_.find(recordStart); it != blockStorage_.end()) return it->second;
    return {};
}

std::vector<long> FormStore::Changed(const void* recordStart, const Snapshot& before) const {
    const Snapshot now = Snap(recordStart);
    std::vector<long> out;
    // Index 64 is reported as offset 0, and index 63, the last byte of the front guard, as -1.
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i)
        if (now[i] != before[i]) out.push_back(static_cast<long>(i) - static_cast<long>(kGuardBytes));
    return out;
}

// A view of the live bytes, guards included, not a copy: later writes show through it.
std::span<const std::uint8_t> FormStore::RecordBytes(const void* recordStart) const {
    std::lock_guard lock(mutex_);
    if (auto it = forms_.find(recordStart); it != forms_.end()) return it->second.storage;
    if (auto it = blockStorage_.find(recordStart); it != blockStorage_.end()) return it->second;
    return {};
}

std::vector<const void*> FormStore::RecordStarts() const {
    std::lock_guard lock(mutex_);
    std::vector<const void*> out;
    for (const auto& [start, rec] : forms_) out.push_back(start);
    for (const auto& [start, storage] : blockStorage_) out.push_back(start);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace testhost
