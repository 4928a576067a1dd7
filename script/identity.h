#pragma once
// The script object identities' lock and count protocol: an identity is locked
// by bit 31 of its lock word, and its count moves by interlocked operations
// only.

#include <cstdint>

#include "host/routines.h"
#include "host/script_vm.h"
#include "platform/interlocked.h"
#include "platform/race_annotations.h"

// Waits while a lock word shows bit 31: Sleep(0) for the first 10001 waits of
// one operation, Sleep(1) after.
class SpinBackoff {
public:
    static constexpr std::uint32_t kYieldingWaits = 10001;
    void Wait();

private:
    std::uint32_t waits_ = 0;
};

// The identity lock and count protocol. The uncontended paths are inline
// where they are used; a word showing the lock, a count crossing between 1
// and 2 (which moves the host's reference on the handle) or a lost exchange
// goes to the full loop, which starts over from a fresh read.
[[gnu::cold]] std::uint32_t LockIdentityContended(ScriptObjectIdentity* identity);
[[gnu::cold]] void RetainIdentityContended(ScriptObjectIdentity* identity);
[[gnu::cold]] std::uint32_t ReleaseIdentityContended(ScriptObjectIdentity* identity);

inline std::uint32_t LockIdentity(ScriptObjectIdentity* identity) {
    const std::uint32_t seen = LoadWord(&identity->lockWord);
    if (!(seen & kIdentityLockBit) &&
        InterlockedCompareExchange32(&identity->lockWord, seen | kIdentityLockBit, seen) == seen) {
        VELKO_RACE_ACQUIRE(&identity->lockWord);
        return seen;
    }
    return LockIdentityContended(identity);
}
inline void UnlockIdentity(ScriptObjectIdentity* identity, std::uint32_t saved) {
    VELKO_RACE_RELEASE(&identity->lockWord);
    StoreWordRelease(&identity->lockWord, saved);
}
inline ObjectHandle GetIdentityHandle(ScriptObjectIdentity* identity) {
    const std::uint32_t saved = LockIdentity(identity);
    const ObjectHandle handle = identity->handle;
    UnlockIdentity(identity, saved);
    return handle;
}
inline void RetainIdentity(ScriptObjectIdentity* identity) {
    const std::uint32_t seen = LoadWord(&identity->lockWord);
    if (!(seen & kIdentityLockBit) && seen != 1 &&
        InterlockedCompareExchange32(&identity->lockWord, seen + 1, seen) == seen) {
        return;
    }
    RetainIdentityContended(identity);
}
// Answers the new count.
inline std::uint32_t ReleaseIdentity(ScriptObjectIdentity* identity) {
    VELKO_RACE_RELEASE_COUNT(&identity->lockWord);
    const std::uint32_t seen = LoadWord(&identity->lockWord);
    if (!(seen & kIdentityLockBit) && seen != 2 &&
        InterlockedCompareExchange32(&identity->lockWord, seen - 1, seen) == seen) {
        return seen - 1;
    }
    return ReleaseIdentityContended(identity);
}
// After the last count: every holder's accesses came before.
inline void DestroyIdentity(ScriptObjectIdentity* identity) {
    VELKO_RACE_ACQUIRE_COUNT(&identity->lockWord);
    host::ScriptIdentityDestruct(identity);
    HostHeapFree(identity);
}
