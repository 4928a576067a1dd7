#pragma once
// Value cells and script arrays as the VM makes, copies and releases them:
// object and array cells hold a count of what they name.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "host/script_vm.h"
#include "testhost/identities.h"

namespace testhost {

class ValueCells : public virtual IdentityTable {
public:
    // Cells as the VM makes them; object and array cells hold a count.
    ScriptValue ObjectCell(const void* form);  // None when form is null
    ScriptValue IdentityCell(ScriptObjectIdentity* identity, ScriptClassInfo* classInfo);
    static ScriptValue IntCell(std::uint32_t v);
    static ScriptValue FloatCell(float v);
    static ScriptValue BoolCell(bool v);
    static ScriptValue NoneCell();
    ScriptValue StringCell(std::string_view text);
    ScriptValue ArrayCell(ScriptTypeId type, const std::vector<ScriptValue>& elements);
    ScriptValue FloatArrayCell(const std::vector<float>& values);
    ScriptValue SpellArrayCell(const std::vector<const void*>& spells);  // null entries give None
    void ReleaseCell(ScriptValue* cell);  // the host's release
    std::size_t LiveArrays() const;
    // A copy of the cell holding its own count, as the VM's copy makes it.
    ScriptValue CopyCell(const ScriptValue& cell);
    void ArrayRelease(ScriptArrayObject* array);
    void ArrayRetain(ScriptArrayObject* array);
    bool IsArray(const void* p) const;

protected:
    ValueCells() = default;

    std::set<ScriptArrayObject*> arrays_;
};

}  // namespace testhost
