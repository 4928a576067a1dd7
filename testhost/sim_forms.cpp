// The simulated host's form records and plain blocks, each with guard bytes
// on both sides, and the snapshots that show which bytes a call changed.

#include <cstring>

#include "testhost/facts.h"
#include "testhost/sim.h"

namespace sim {

std::uint8_t* Host::NewForm(std::uint32_t formType, std::uint32_t size, std::uint32_t formId) {
    std::lock_guard lock(mutex_);
    FormRecord rec;
    rec.formType = formType;
    rec.size = size;
    // The record's own bytes start out as kCanary too, not as zero. Only the form ID is written
    // here, so a test must set each other field it relies on.
    rec.storage.assign(size + 2 * kGuardBytes, kCanary);
    rec.bytes = rec.storage.data() + kGuardBytes;
    PutU32(rec.bytes, form_at::kFormId, formId);
    // The upper half is 1 and the lower half a running number: 5 gives 0x0000000100000005. Reset
    // does not restart the number.
    rec.handle = (static_cast<ObjectHandle>(0x0001) << 32) | nextHandle_++;
    // The address is saved before rec is moved from. Moving the vector keeps its buffer, so this
    // pointer and rec.bytes stay right inside the map.
    std::uint8_t* form = rec.bytes;
    formByHandle_[rec.handle] = form;
    forms_.emplace(form, std::move(rec));
    return form;
}

FormRecord* Host::FindForm(const void* form) {
    std::lock_guard lock(mutex_);
    auto it = forms_.find(form);
    return it == forms_.end() ? nullptr : &it->second;
}

const FormRecord* Host::RecordByHandle(ObjectHandle handle) const {
    std::lock_guard lock(mutex_);
    auto it = formByHandle_.find(handle);
    if (it == formByHandle_.end()) return nullptr;
    // NewForm fills both maps and Reset clears both, so a handle that is found has its record.
    return &forms_.at(it->second);
}

ObjectHandle Host::HandleOf(const void* form) const {
    std::lock_guard lock(mutex_);
    auto it = forms_.find(form);
    return it == forms_.end() ? kInvalidHandle : it->second.handle;
}

// Only marks the record: it stays in the maps, and its bytes and handle can still be looked up.
void Host::Invalidate(const void* form) {
    if (FormRecord* rec = FindForm(form)) rec->valid = false;
}

std::uint8_t* Host::MakeMovementType(const void* form, std::uint32_t size) {
    std::uint8_t* movement = NewBlock(size);
    if (FormRecord* rec = FindForm(form)) rec->movement = movement;
    return movement;
}

void* Host::MovementFor(const void* form) const {
    std::lock_guard lock(mutex_);
    auto it = forms_.find(form);
    return it == forms_.end() ? nullptr : it->second.movement;
}

std::uint8_t* Host::NewBlock(std::uint32_t size, std::uint8_t fill) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> storage(size + 2 * kGuardBytes, kCanary);
    // Only the inner bytes get the fill; the guards on both sides keep kCanary, so a write past
    // either end shows up in Changed.
    std::memset(storage.data() + kGuardBytes, fill, size);
    std::uint8_t* start = storage.data() + kGuardBytes;
    blockStorage_.emplace(start, std::move(storage));
    return start;
}

Snapshot Host::Snap(const void* recordStart) const {
    std::lock_guard lock(mutex_);
    if (auto it = forms_.find(recordStart); it != forms_.end()) return it->second.storage;
    if (auto it = blockStorage_.find(recordStart); it != blockStorage_.end()) return it->second;
    return {};
}

// Offsets count from the record's start, so a damaged guard shows as a negative offset or as one
// at or beyond the size. Index kGuardBytes + 4 gives 4, and kGuardBytes - 1 gives -1. An unknown
// record yields an empty list, the same answer as no change.
std::vector<long> Host::Changed(const void* recordStart, const Snapshot& before) const {
    const Snapshot now = Snap(recordStart);
    std::vector<long> out;
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i)
        if (now[i] != before[i]) out.push_back(static_cast<long>(i) - static_cast<long>(kGuardBytes));
    return out;
}

}  // namespace sim
