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
#include "platform/race_annotations.h"
#include "script/identity.h"
#include "script/value.h"

inline void ClassInfoAddRef(ScriptClassInfo* classInfo) { InterlockedIncrement32(&classInfo->refCount); }
inline void ClassInfoRelease(ScriptClassInfo* classInfo) {
    VELKO_RACE_RELEASE_COUNT(&classInfo->refCount);
    if (InterlockedDecrement32(&classInfo->refCount) == 0) {
        VELKO_RACE_ACQUIRE_COUNT(&classInfo->refCount);
        host::ScriptClassInfoDestruct(classInfo);
        HostHeapFree(classInfo);
    }
}

// A borrowed class info for the form type (the registry keeps its own
// reference), or null when the registry has none. Inline on the call paths;
// registration uses the out-of-line copy.
[[gnu::always_inline]] inline ScriptClassInfo* BorrowClassInfo(std::uint32_t formType, ScriptRegistry* registry) {
    ScriptClassInfo* answer = nullptr;
    if (!registry->ClassInfoForType(formType, &answer)) return nullptr;
    ScriptClassInfo* const classInfo = answer;  // read once: the release is a full barrier
    if (classInfo) ClassInfoRelease(classInfo);  // the registry keeps its own reference
    return classInfo;
}
ScriptClassInfo* BorrowClassInfoOutOfLine(std::uint32_t formType, ScriptRegistry* registry);

// Binds a newly created identity to the form's handle when the class fits.
[[gnu::always_inline]] inline void BindNewIdentity(ScriptObjectIdentity** identity, void* form, ScriptRegistry* registry, HandlePolicy* policy,
                                                   std::uint32_t formType) {
    ScriptClassInfo* idClass = (*identity)->classInfo;
    if (idClass) ClassInfoAddRef(idClass);
    std::uint32_t classType = 0;
    // An identity without a class has no class name to ask about; nothing is bound.
    if (idClass && registry->FormTypeOfClass(&idClass->name, &classType)) {
        const ObjectHandle handle = policy->MakeHandle(formType, form);
        if (policy->IsHandleOfType(classType, handle) || handle == policy->InvalidHandle()) {
            host::BindIdentityToHandle(registry->BindPolicyOf(), identity, handle);
        }
    }
    if (idClass) ClassInfoRelease(idClass);
}

// Stores the form's script object in the result cell, or None. One function
// answers a form, so this is inline in its dispatch.
[[gnu::always_inline]] inline void WriteFormResult(ScriptValue* result, void* form, std::uint32_t formType,
                                                   ScriptRegistry* registry) {
    AssignNone(result);
    if (!form) return;
    ScriptClassInfo* classInfo = BorrowClassInfo(formType, registry);
    if (!classInfo) return;
    HandlePolicy* policy = registry->HandlePolicyOf();
    const ObjectHandle handle = policy->MakeHandle(formType, form);

    ScriptObjectIdentity* found = nullptr;
    if (!registry->FindBoundObject(handle, classInfo->name.data, &found)) {
        if (registry->CreateObject(&classInfo->name, &found) && found) {
            BindNewIdentity(&found, form, registry, policy, formType);
        }
    }
    ScriptObjectIdentity* const identity = found;  // read once
    if (!identity) return;

    ScriptValue classCell{script_type::kNone, 0};
    AssignClassType(&classCell, classInfo);
    host::ScriptValueCopy(result, &classCell);
    // The finder's reference moves into the cell: the same end as a retain
    // for the cell and a release of the finder's reference. Only a count at
    // 1, where each of those moves the host's reference on the handle, or a
    // locked word takes the two steps.
    const std::uint32_t seen = LoadWord(&identity->lockWord);
    if (!(seen & kIdentityLockBit) && seen != 1 && result->BaseKind() == script_type::kObject) {
        host::ScriptValueRelease(result);  // leaves the type word in place
        result->payload = reinterpret_cast<std::uint32_t>(identity);
        host::ScriptValueRelease(&classCell);
        return;
    }
    AttachIdentity(result, identity);
    host::ScriptValueRelease(&classCell);

    if (ReleaseIdentity(identity) == 0) DestroyIdentity(identity);
}

// The form named by the argument cell, if it is an object of the form type.
// Inline where a loop reads form cells; out of line for each dispatch.
[[gnu::always_inline]] inline void* ResolveFormCell(const ScriptValue* value, std::uint32_t formType) {
    if (value->BaseKind() != script_type::kObject) return nullptr;
    auto* identity = reinterpret_cast<ScriptObjectIdentity*>(value->payload);
    if (!identity) return nullptr;
    const ObjectHandle handle = GetIdentityHandle(identity);
    HandlePolicy* policy = HandlePolicySingleton();
    if (!policy->IsHandleOfType(formType, handle)) return nullptr;
    if (!policy->IsHandleValid(handle)) return nullptr;
    return policy->ResolveHandle(formType, handle);
}
[[gnu::noinline]] inline void* ResolveFormCellOutOfLine(const ScriptValue* value, std::uint32_t formType) {
    return ResolveFormCell(value, formType);
}

// Form classes carry their host type code as kFormType.
template <class Form>
concept HostForm = requires { Form::kFormType; };

template <HostForm Form>
struct ScriptConversion<Form*> {
    static void Read(Form** out, const ScriptValue* value) {
        *out = static_cast<Form*>(ResolveFormCellOutOfLine(value, Form::kFormType));
    }
    static void Write(ScriptValue* result, Form* const* source, ScriptRegistry* registry) {
        WriteFormResult(result, *source, Form::kFormType, registry);
    }
    static ScriptTypeId TypeId(ScriptRegistry* registry) {
        return reinterpret_cast<ScriptTypeId>(registry ? BorrowClassInfoOutOfLine(Form::kFormType, registry) : nullptr);
    }
};
