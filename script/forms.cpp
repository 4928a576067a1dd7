#include "script/forms.h"

#include "host/routines.h"
#include "platform/interlocked.h"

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
        if (policy->IsHandleOfType(classType, handle) || handle == policy->InvalidHandle()) {
            BindIdentityToHandle(registry->BindPolicyOf(), identity, handle);
        }
    }
    if (idClass) ClassInfoRelease(idClass);
}

// The helpers it calls are inlined into it: it runs on every form result.
[[gnu::flatten]] void WriteFormResult(ScriptValue* result, void* form, std::uint32_t formType, ScriptRegistry* registry) {
    result->AssignNone();
    if (!form) return;
    ScriptClassInfo* classInfo = ClassInfoForFormType(formType, registry);
    if (!classInfo) return;
    HandlePolicy* policy = registry->HandlePolicyOf();
    const ObjectHandle handle = policy->MakeHandle(formType, form);

    ScriptObjectIdentity* identity = nullptr;
    if (!registry->FindBoundObject(handle, classInfo->name.data, &identity)) {
        if (registry->CreateObject(&classInfo->name, &identity) && identity) {
            BindNewIdentity(&identity, form, registry, policy, formType);
        }
    }
    if (!identity) return;

    ScriptValue classCell{script_type::kNone, 0};
    classCell.AssignClassType(classInfo);
    ScriptValueCopy(result, &classCell);
    result->AttachIdentity(identity);
    ScriptValueRelease(&classCell);

    if (ReleaseIdentity(identity) == 0) DestroyIdentity(identity);
}
