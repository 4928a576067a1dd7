// Value cells and script arrays as the VM makes, copies and releases them:
// object and array cells hold a count of what they name.

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "testhost/facts.h"
#include "testhost/value_cells.h"
#include "testhost/vm_records.h"

namespace testhost {

namespace {
// Makes cells of a type word and a 32-bit payload, and keeps the counts behind them. An object
// cell holds a reference on its identity, an array cell one on its array block; other kinds are
// not counted here. Each cell from a maker or from CopyCell is therefore owed one ReleaseCell.
// When an array's last reference goes, its elements are released in turn. The set arrays_, guarded
// by mutex_, tells live arrays from unknown pointers.
bool IsObjectKind(std::uint32_t type) {
    return type == type_code::kObject || (type > type_code::kLastBasic && !(type & type_code::kArrayOfClassBit));
}
// A type word above the basic codes is a class info's address, with one extra bit for an array.
// For a class at address W, W marks an object and W | kArrayOfClassBit an array of that class.
bool IsArrayKind(std::uint32_t type) {
    return (type >= type_code::kObjectArray && type <= type_code::kBoolArray) ||
           (type > type_code::kLastBasic && (type & type_code::kArrayOfClassBit));
}
}  // namespace

ScriptValue ValueCells::IntCell(std::uint32_t v) { return MakeCell(type_code::kInt, v); }
ScriptValue ValueCells::BoolCell(bool v) { return MakeCell(type_code::kBool, v ? 1u : 0u); }
ScriptValue ValueCells::NoneCell() { return MakeCell(type_code::kNone, 0); }
// Keeps the float's bits rather than its rounded value: 1.0f is stored as 0x3F800000.
ScriptValue ValueCells::FloatCell(float v) { return MakeCell(type_code::kFloat, std::bit_cast<std::uint32_t>(v)); }

ScriptValue ValueCells::IdentityCell(ScriptObjectIdentity* identity, ScriptClassInfo* classInfo) {
    // The cell takes a reference of its own, which ReleaseCell gives back.
    if (identity) HostRetain(identity);
    // An object of a form type without a script class still is an object cell.
    return MakeCell(classInfo ? Word(classInfo) : type_code::kObject, Word(identity));
}

ScriptValue ValueCells::ObjectCell(const void* form) {
    // A null form becomes a none cell, not an object cell with an empty payload.
    if (!form) return NoneCell();
    ScriptObjectIdentity* identity = IdentityFor(form);
    return IdentityCell(identity, ClassOf(identity));
}

ScriptValue ValueCells::StringCell(std::string_view text) { return MakeCell(type_code::kString, Word(Intern(text))); }

// Takes over the references the element cells hold: they are copied bytewise without a retain, so
// the caller must not release them afterwards.
ScriptValue ValueCells::ArrayCell(ScriptTypeId type, const std::vector<ScriptValue>& elements) {
    // Room for at least one cell, so an empty array still has a zeroed first element behind its
    // header.
    const std::size_t bytes = array_at::kElements + cell_at::kSize * std::max<std::size_t>(elements.size(), 1);
    auto* array = static_cast<ScriptArrayObject*>(std::calloc(1, bytes));
    PutU32(array, array_at::kRefCount, 1);  // the cell's reference
    PutU32(array, array_at::kCount, static_cast<std::uint32_t>(elements.size()));
    if (!elements.empty()) std::memcpy(ArrayCells(array), elements.data(), cell_at::kSize * elements.size());
    {
        std::lock_guard lock(mutex_);
        arrays_.insert(array);
    }
    return MakeCell(type, Word(array));
}

ScriptValue ValueCells::FloatArrayCell(const std::vector<float>& values) {
    std::vector<ScriptValue> cells;
    for (float v : values) cells.push_back(FloatCell(v));
    return ArrayCell(type_code::kFloatArray, cells);
}

ScriptValue ValueCells::SpellArrayCell(const std::vector<const void*>& spells) {
    std::vector<ScriptValue> cells;
    for (const void* s : spells) cells.push_back(ObjectCell(s));
    return ArrayCell(Word(ClassInfo(form_code::kSpell)) | type_code::kArrayOfClassBit, cells);
}

void ValueCells::ArrayRetain(ScriptArrayObject* array) { __atomic_add_fetch(ArrayRefCount(array), 1, __ATOMIC_SEQ_CST); }

void ValueCells::ArrayRelease(ScriptArrayObject* array) {
    // Going from 2 to 1 stops here; only the release that reaches 0 goes on to free the array.
    if (__atomic_sub_fetch(ArrayRefCount(array), 1, __ATOMIC_SEQ_CST) != 0) return;
    // Done without holding mutex_, because releasing a nested array takes that lock itself.
    for (std::uint32_t i = 0; i < ArrayLength(array); ++i) ReleaseCell(&ArrayCells(array)[i]);
    {
        std::lock_guard lock(mutex_);
        // Removed before the memory is freed. Otherwise a new array given the same address could
        // be struck from the set by this late erase.
        arrays_.erase(array);
    }
    std::free(array);
}

bool ValueCells::IsArray(const void* p) const {
    std::lock_guard lock(mutex_);
    return arrays_.count(static_cast<ScriptArrayObject*>(const_cast<void*>(p))) != 0;
}

std::size_t ValueCells::LiveArrays() const {
    std::lock_guard lock(mutex_);
    return arrays_.size();
}

// Gives up what the cell holds; the type word stays.
void ValueCells::ReleaseCell(ScriptValue* cell) {
    const std::uint32_t payload = CellPayload(*cell), type = CellType(*cell);
    if (payload != 0) {
        if (IsObjectKind(type)) {
            HostRelease(reinterpret_cast<ScriptObjectIdentity*>(payload));
        } else if (IsArrayKind(type)) {
            auto* array = reinterpret_cast<ScriptArrayObject*>(payload);
            // Checked before the count is touched, so a stale pointer is reported instead of being
            // written through.
            if (IsArray(array)) ArrayRelease(array);
            else Violation("release of a cell whose array is unknown");
        }
    }
    // With the payload cleared, a second release of the same cell does nothing.
    SetCellPayload(*cell, 0);
}

// The one copy rule, of the tests' copies and of the host's copy routine.
ScriptValue ValueCells::CopyCell(const ScriptValue& cell) {
    const std::uint32_t payload = CellPayload(cell), type = CellType(cell);
    if (payload != 0) {
        // The copy shares the same identity or array, so only the count grows; elements are not
        // duplicated.
        if (IsObjectKind(type)) HostRetain(reinterpret_cast<ScriptObjectIdentity*>(payload));
        else if (IsArrayKind(type)) ArrayRetain(reinterpret_cast<ScriptArrayObject*>(payload));
    }
    return cell;
}

}  // namespace testhost
