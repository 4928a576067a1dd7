#pragma once
// Script arrays as arguments: a one-word wrapper over the host's array object,
// null when the argument is not an array of the expected element type.

#include <cstdint>
#include <type_traits>

#include "host/routines.h"
#include "host/script_vm.h"
#include "script/forms.h"
#include "script/value.h"

template <class T>
struct VMArray {
    ScriptArrayObject* array = nullptr;

    std::uint32_t ElementCount() const { return array ? array->count : 0; }
    // index must be below ElementCount().
    void ReadElement(T* out, std::uint32_t index) const { ReadArgument(out, &array->elements[index]); }
};
static_assert(sizeof(VMArray<float>) == 4);

// The type word an array argument must carry for element type T.
template <class T>
struct ArrayTypeOf;
template <>
struct ArrayTypeOf<float> {
    static ScriptTypeId Get(ScriptRegistry*) { return script_type::kFloatArray; }
};
template <HostForm Form>
struct ArrayTypeOf<Form*> {
    static ScriptTypeId Get(ScriptRegistry* registry) {
        ScriptClassInfo* classInfo = registry ? BorrowClassInfo(Form::kFormType, registry) : nullptr;
        return classInfo ? reinterpret_cast<ScriptTypeId>(classInfo) | script_type::kArrayOfClassBit : 0;
    }
};

template <class T>
struct ScriptConversion<VMArray<T>> {
    static void Read(VMArray<T>* out, const ScriptValue* value) {
        ScriptTypeId expected;
        if constexpr (std::is_pointer_v<T>) {
            expected = ArrayTypeOf<T>::Get(ScriptVMRegistry());  // the VM's own registry, not the call's
        } else {
            expected = ArrayTypeOf<T>::Get(nullptr);
        }
        // With no class info for the element type nothing is recognised.
        out->array = (expected != 0 && value->type == expected && value->payload != 0)
                         ? reinterpret_cast<ScriptArrayObject*>(value->payload)
                         : nullptr;
    }
    static ScriptTypeId TypeId(ScriptRegistry* registry) { return ArrayTypeOf<T>::Get(registry); }
};
