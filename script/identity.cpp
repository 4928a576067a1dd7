// The contended paths of the identity lock and count protocol: waits with
// backoff, and the count crossing between 1 and 2 under the lock.
#include "script/identity.h"

#include "host/routines.h"
#include "platform/interlocked.h"
#include "platform/race_annotations.h"
#include "platform/sleep.h"

void SpinBackoff::Wait() {
    if (waits_ >= kYieldingWaits) {
        PlatformSleep(1);
    } else {
        PlatformSleep(0);
        ++waits_;
    }
}

std::uint32_t LockIdentityContended(ScriptObjectIdentity* identity) {
    SpinBackoff backoff;
    for (;;) {
        const std::uint32_t seen = LoadWord(&identity->lockWord);
        if (seen & kIdentityLockBit) {
            backoff.Wait();
        } else if (InterlockedCompareExchange32(&identity->lockWord, seen | kIdentityLockBit, seen) == seen) {
            VELKO_RACE_ACQUIRE(&identity->lockWord);
            return seen;
        }
    }
}

namespace {
// Moves an identity's count by one step. The count crosses between 1 and 2
// only under the lock, together with the one host reference on the
// identity's handle that a count above 1 stands for. Answers the new count.
template <int Step>
std::uint32_t MoveIdentityCount(ScriptObjectIdentity* identity) {
    constexpr std::uint32_t kStep = static_cast<std::uint32_t>(Step);
    constexpr std::uint32_t kCrossingFrom = Step > 0 ? 1 : 2;
    if constexpr (Step < 0) VELKO_RACE_RELEASE_COUNT(&identity->lockWord);
    SpinBackoff backoff;
    for (;;) {
        const std::uint32_t seen = LoadWord(&identity->lockWord);
        if (seen & kIdentityLockBit) {
            backoff.Wait();
        } else if (seen == kCrossingFrom) {
            if (InterlockedCompareExchange32(&identity->lockWord, seen | kIdentityLockBit, seen) == seen) {
                VELKO_RACE_ACQUIRE(&identity->lockWord);
                HandlePolicy* policy = HandlePolicySingleton();
                if constexpr (Step > 0) {
                    policy->RetainHandle(identity->handle);
                } else {
                    policy->ReleaseHandle(identity->handle);
                }
                VELKO_RACE_RELEASE(&identity->lockWord);
                StoreWordRelease(&identity->lockWord, seen + kStep);
                return seen + kStep;
            }
        } else if (InterlockedCompareExchange32(&identity->lockWord, seen + kStep, seen) == seen) {
            return seen + kStep;
        }
    }
}
}  // namespace

void RetainIdentityContended(ScriptObjectIdentity* identity) { MoveIdentityCount<+1>(identity); }

std::uint32_t ReleaseIdentityContended(ScriptObjectIdentity* identity) { return MoveIdentityCount<-1>(identity); }
