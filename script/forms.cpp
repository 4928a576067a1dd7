/*
 * Turns game forms into script values and keeps the reference counts of the identities that stand
 * for them. A form result first gets its class, then an identity found or newly bound for the
 * form's handle, and finally a value holding its own reference to that identity. The count and a
 * lock bit share one word, so threads change both by compare-exchange and back off while the bit
 * is set.
 */
#include "script/forms.h"

#include "host/routines.h"
#include "platform/interlocked.h"
#include "platform/sleep.h"

// Yields for the first kYieldingWaits calls and sleeps 1 ms on each later one, so a long wait
// stops burning processor time. The counter stops at the limit and cannot overflow.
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
            // The answer is the word without the lock bit; the caller needs it to unlock, by
            // storing back that count or a changed one.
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
    // A step of -1 becomes 0xFFFFFFFF, and unsigned wrap-around turns the addition into a
    // subtraction: 3 + 0xFFFFFFFF is 2.
    constexpr std::uint32_t kStep = static_cast<std::uint32_t>(Step);
    // Going up, the step from 1 to 2 retains the handle; going down, 2 to 1 releases it. Other
    // steps, such as 0 to 1 or 3 to 2, need just one compare-exchange.
    constexpr std::uint32_t kCrossingFrom = Step > 0 ? 1 : 2;
    SpinBackoff backoff;
    for (;;) {
        const std::uint32_t seen = LoadWord(&identity->lockWord);
        if (seen & kIdentityLockBit) {
            backoff.Wait();
        } else if (seen == kCrossingFrom) {
            if (InterlockedCompareExchange32(&identity->lockWord, seen | kIdentityLockBit, seen) == seen) {
                HandlePolicy* policy = HandlePolicySingleton();
                if constexpr (Step > 0) {
                    policy->RetainHandle(identity->handle);
                } else {
                    policy->ReleaseHandle(identity->handle);
                }
                // The new count carries no lock bit, so this single store both publishes it and
                // unlocks. Release order makes the handle change visible first.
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

// The pointer returned is borrowed: callers must not release it.
ScriptClassInfo* ClassInfoForFormType(std::uint32_t formType, ScriptRegistry* registry) {
    ScriptClassInfo* classInfo = nullptr;
    if (registry->ClassInfoForType(formType, &classInfo) && classInfo) {
        ClassInfoRelease(classInfo);  // the registry keeps its own reference
        return classInfo;
    }
    return nullptr;
}

void BindNewIdentity(ScriptObjectIdentity** identity, void* form, ScriptRegistry* registry, HandlePolicy* policy,
                     std::uint32_t formType) {
    ScriptClassInfo* idClass = (*identity)->classInfo;
    if (idClass) ClassInfoAddRef(idClass);
    std::uint32_t classType = 0;
    // An identity without a class has no class name to ask about; nothing is bound.
    if (idClass && registry->FormTypeOfClass(&idClass->name, &classType)) {
        const ObjectHandle handle = policy->MakeHandle(formType, form);
        // An invalid handle is bound as well; only a valid handle of the wrong type leaves the
        // identity unbound.
        if (policy->IsHandleOfType(classType, handle) || handle == policy->InvalidHandle()) {
            BindIdentityToHandle(registry->BindPolicyOf(), identity, handle);
        }
    }
    if (idClass) ClassInfoRelease(idClass);
}

// The helpers it calls are inlined into it: it runs on every form result.
[[gnu::flatten]] void WriteFormResult(ScriptValue* result, void* form, std::uint32_t formType, ScriptRegistry* registry) {
    // Clearing first means that every early return below leaves None as the result.
    result->AssignNone();
    if (!form) return;
    ScriptClassInfo* classInfo = ClassInfoForFormType(formType, registry);
    if (!classInfo) return;
    HandlePolicy* policy = registry->HandlePolicyOf();
    const ObjectHandle handle = policy->MakeHandle(formType, form);

    ScriptObjectIdentity* identity = nullptr;
    // An identity already bound to this handle and class is reused; a new one is created only when
    // the search fails.
    if (!registry->FindBoundObject(handle, classInfo->name.data, &identity)) {
        if (registry->CreateObject(&classInfo->name, &identity) && identity) {
            BindNewIdentity(&identity, form, registry, policy, formType);
        }
    }
    if (!identity) return;

    ScriptValue classCell{script_type::kNone, 0};
    classCell.AssignClassType(classInfo);
    ScriptValueCopy(result, &classCell);
    // AttachIdentity ignores a value that is not of object kind, so the class type has to be
    // copied in before this call.
    result->AttachIdentity(identity);
    ScriptValueRelease(&classCell);

    // The result now holds its own reference, so the one obtained above is given up; whoever
    // brings the count to 0 must destroy the identity.
    if (ReleaseIdentity(identity) == 0) DestroyIdentity(identity);
}

// The class info pointer itself serves as the type word, and payload 0 refers to no object until
// AttachIdentity fills it.
void ScriptValue::AssignClassType(ScriptClassInfo* classInfo) {
    ScriptValueRelease(this);
    type = reinterpret_cast<ScriptTypeId>(classInfo);
    payload = 0;
}

void ScriptValue::AttachIdentity(ScriptObjectIdentity* identity) {
    if (BaseKind() != script_type::kObject) return;
    ScriptValueRelease(this);  // leaves the type word in place
    if (identity) RetainIdentity(identity);
    payload = reinterpret_cast<std::uint32_t>(identity);
}
