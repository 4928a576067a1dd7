#pragma once
// Forms as script values: a form argument is an object cell whose identity
// carries the form's handle; a form result is the form's script object, found
// or made. Identities are locked by bit 31 of their lock word; counts and
// class-info references move by interlocked operations only.

#include <cstdint>
#include <type_traits>

#include "host/routines.h"
#include "host/script_vm.h"
#include "platform/interlocked.h"
#include "script/value.h"

// A borrowed class info for the form type (the registry keeps its own
// reference), or null when the registry has none.
ScriptClassInfo* ClassInfoForFormType(std::uint32_t formType, ScriptRegistry* registry);

// Stores the form's script object in the result cell, or None.
void WriteFormResult(ScriptValue* result, void* form, std::uint32_t formType, ScriptRegistry* registry);

// Binds a newly created identity to the form's handle when the class fits.
void BindNewIdentity(ScriptObjectIdentity** identity, void* form, ScriptRegistry* registry, HandlePolicy* policy,
                     std::uint32_t formType);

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
        return seen;
    }
    return LockIdentityContended(identity);
}
inline void UnlockIdentity(ScriptObjectIdentity* identity, std::uint32_t saved) {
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
    const std::uint32_t seen = LoadWord(&identity->lockWord);
    if (!(seen & kIdentityLockBit) && seen != 2 &&
        InterlockedCompareExchange32(&identity->lockWord, seen - 1, seen) == seen) {
        return seen - 1;
    }
    return ReleaseIdentityContended(identity);
}
inline void DestroyIdentity(ScriptObjectIdentity* identity) {
    ScriptIdentityDestruct(identity);
    HostHeapFree(identity);
}
inline void ClassInfoAddRef(ScriptClassInfo* classInfo) { InterlockedIncrement32(&classInfo->refCount); }
inline void ClassInfoRelease(ScriptClassInfo* classInfo) {
    if (InterlockedDecrement32(&classInfo->refCount) == 0) {
        ScriptClassInfoDestruct(classInfo);
        HostHeapFree(classInfo);
    }
}

// The form named by the argument cell, if it is an object of the form type.
[[gnu::noinline]] inline void* ReadFormArgument(const ScriptValue* value, std::uint32_t formType) {
    if (value->BaseKind() != script_type::kObject) return nullptr;
    auto* identity = reinterpret_cast<ScriptObjectIdentity*>(value->payload);
    if (!identity) return nullptr;
    const ObjectHandle handle = GetIdentityHandle(identity);
    HandlePolicy* policy = HandlePolicySingleton();
    if (!policy->IsHandleOfType(formType, handle)) return nullptr;
    if (!policy->IsHandleValid(handle)) return nullptr;
    return policy->ResolveHandle(formType, handle);
}

// Waits while a lock word shows bit 31: Sleep(0) for the first 10001 waits of
// one operation, Sleep(1) after.
class SpinBackoff {
public:
    static constexpr std::uint32_t kYieldingWaits = 10001;
    void Wait();

private:
    std::uint32_t waits_ = 0;
};

// Form classes carry their host type code as kFormType.
template <class Form>
concept HostForm = requires { Form::kFormType; };

template <HostForm Form>
struct ScriptConversion<Form*> {
    static void Read(Form** out, const ScriptValue* value) {
        *out = static_cast<Form*>(ReadFormArgument(value, Form::kFormType));
    }
    static void Write(ScriptValue* result, Form* const* source, ScriptRegistry* registry) {
        WriteFormResult(result, *source, Form::kFormType, registry);
    }
    static ScriptTypeId TypeId(ScriptRegistry* registry) {
        return reinterpret_cast<ScriptTypeId>(registry ? ClassInfoForFormType(Form::kFormType, registry) : nullptr);
    }
};
