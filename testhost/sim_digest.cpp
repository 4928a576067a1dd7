// The host's counts folded into sums, for checkers that run many calls in one
// process and compare the counts after every call.

#include "testhost/facts.h"
#include "testhost/sim.h"
#include "testhost/vm_records.h"

namespace testhost {

// Mixes each key with its count and adds up the results. Addition makes the order of iteration
// irrelevant, while a reference moved from one key to another still shows, which a plain total
// would miss. TakeDigest holds the lock throughout, but array counts change without it, so take
// digests while no plugin call is running.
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
    // A handle whose count has returned to 0 adds nothing, just like one never used.
    for (const auto& [handle, refs] : handleRefs_)
        if (refs != 0) d.handleRefs += CountsDigest::Mix(handle, static_cast<std::uint64_t>(refs));
    std::size_t slot = 0;
    // Classes beyond the array's size are left out.
    for (const auto& [type, ci] : classes_)
        if (slot < std::size(d.classRefs)) d.classRefs[slot++] = __atomic_load_n(ClassRefCount(ci), __ATOMIC_SEQ_CST);
    for (const ScriptArrayObject* array : arrays_) d.arrayRefs += CountsDigest::Mix(address(array), *ArrayRefCount(array));
    for (const auto& [handle, identity] : bound_) d.bindings += CountsDigest::Mix(handle, address(identity));
    return d;
}

}  // namespace testhost
