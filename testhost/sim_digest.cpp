// Host services for checkers that run many calls in one process: a record's
// bytes and the host's counts as sums for a quick comparison, and forgetting
// the interned texts that nothing names any more, so that memory stays flat
// across worlds.

#include <algorithm>
#include <cstring>

#include "testhost/facts.h"
#include "testhost/sim.h"
#include "testhost/vm_records.h"

namespace sim {

std::span<const std::uint8_t> Host::RecordBytes(const void* recordStart) const {
    std::lock_guard lock(mutex_);
    if (auto it = forms_.find(recordStart); it != forms_.end()) return it->second.storage;
    if (auto it = blockStorage_.find(recordStart); it != blockStorage_.end()) return it->second;
    return {};
}

void Host::DropUnnamedStrings() {
    std::lock_guard lock(mutex_);
    std::vector<const char*> named;
    for (const auto& [type, ci] : classes_) named.push_back(ClassNameOf(ci));
    // A native function object keeps its name and class name.
    for (IFunction* f : functions_) {
        if (!f) continue;
        for (std::size_t at : {function_at::kName, function_at::kClassName}) {
            const char* text = nullptr;
            std::memcpy(&text, reinterpret_cast<const std::uint8_t*>(f) + at, sizeof text);
            named.push_back(text);
        }
    }
    std::sort(named.begin(), named.end());
    for (auto it = strings_.begin(); it != strings_.end();)
        it = std::binary_search(named.begin(), named.end(), it->c_str()) ? std::next(it) : strings_.erase(it);
}

std::vector<Call> Host::TakeCalls() {
    std::lock_guard lock(mutex_);
    std::vector<Call> calls;
    calls.swap(calls_);
    return calls;
}

std::uint64_t CountsDigest::Mix(std::uint64_t key, std::uint64_t value) {
    std::uint64_t z = key * 0x9E3779B97F4A7C15ull ^ (value + 0x632BE59BD9B4E019ull) * 0xD1B54A32D192ED03ull;
    z = (z ^ (z >> 31)) * 0xBF58476D1CE4E5B9ull;
    return z ^ (z >> 29);
}

CountsDigest Host::TakeDigest() const {
    std::lock_guard lock(mutex_);
    CountsDigest d;
    auto address = [](const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); };
    d.liveBlocks = blocks_.size();
    d.liveArrays = arrays_.size();
    for (const ScriptObjectIdentity* identity : identities_)
        d.identityWords += CountsDigest::Mix(address(identity), __atomic_load_n(LockWordOf(identity), __ATOMIC_SEQ_CST));
    for (const auto& [handle, refs] : handleRefs_)
        if (refs != 0) d.handleRefs += CountsDigest::Mix(handle, static_cast<std::uint64_t>(refs));
    std::size_t slot = 0;
    for (const auto& [type, ci] : classes_)
        if (slot < std::size(d.classRefs)) d.classRefs[slot++] = __atomic_load_n(ClassRefCount(ci), __ATOMIC_SEQ_CST);
    for (const ScriptArrayObject* array : arrays_) d.arrayRefs += CountsDigest::Mix(address(array), *ArrayRefCount(array));
    for (const auto& [handle, identity] : bound_) d.bindings += CountsDigest::Mix(handle, address(identity));
    return d;
}

int Host::ClassSlot(std::uint32_t formType) const {
    std::lock_guard lock(mutex_);
    int slot = 0;
    for (const auto& [type, ci] : classes_) {
        if (type == formType) return slot;
        ++slot;
    }
    return -1;
}

std::size_t Host::InternedStrings() const {
    std::lock_guard lock(mutex_);
    return strings_.size();
}

}  // namespace sim
