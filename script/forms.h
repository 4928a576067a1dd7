#pragma once
// Forms as script values: a form argument is an object cell whose identity
// carries the form's handle; a form result is the form's script object, found
// or made. Identities are locked by bit 31 of their lock word; counts and
// class-info references move by interlocked operations only.

#include <cstdint>
#include <type_traits>

#include "host/script_vm.h"
#include "script/value.h"

// A borrowed class info for the form type (the registry keeps its own
// reference), or null when the registry has none.
ScriptClassInfo* ClassInfoForFormType(std::uint32_t formType, ScriptRegistry* registry);

// The form named by the argument cell, if it is an object of the form type.
void* ReadFormArgument(const ScriptValue* value, std::uint32_t formType);

// Stores the form's script object in the result cell, or None.
void WriteFormResult(ScriptValue* result, void* form, std::uint32_t formType, ScriptRegistry* registry);

// Binds a newly created identity to the form's handle when the class fits.
void BindNewIdentity(ScriptObjectIdentity** identity, void* form, ScriptRegistry* registry, HandlePolicy* policy,
                     std::uint32_t formType);

// The identity lock and count protocol.
std::uint32_t LockIdentity(ScriptObjectIdentity* identity);
void UnlockIdentity(ScriptObjectIdentity* identity, std::uint32_t saved);
ObjectHandle GetIdentityHandle(ScriptObjectIdentity* identity);
void RetainIdentity(ScriptObjectIdentity* identity);
std::uint32_t ReleaseIdentity(ScriptObjectIdentity* identity);  // the new count
void DestroyIdentity(ScriptObjectIdentity* identity);
void ClassInfoAddRef(ScriptClassInfo* classInfo);
void ClassInfoRelease(ScriptClassInfo* classInfo);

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
