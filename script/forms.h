#pragma once
// Forms as script values: a form argument is an object cell whose identity
// carries the form's handle; a form result is the form's script object, found
// or made. Class-info references move by interlocked operations only; the
// identities' lock and count protocol is script/identity.h.

#include <cstdint>
#include <type_traits>

#include "host/routines.h"
#include "host/script_vm.h"
#include "platform/interlocked.h"
#include "script/identity.h"
#include "script/value.h"

// A borrowed class info for the form type (the registry keeps its own
// reference), or null when the registry has none.
ScriptClassInfo* ClassInfoForFormType(std::uint32_t formType, ScriptRegistry* registry);

// Stores the form's script object in the result cell, or None.
void WriteFormResult(ScriptValue* result, void* form, std::uint32_t formType, ScriptRegistry* registry);

// Binds a newly created identity to the form's handle when the class fits.
void BindNewIdentity(ScriptObjectIdentity** identity, void* form, ScriptRegistry* registry, HandlePolicy* policy,
                     std::uint32_t formType);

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
