// Value cells and script arrays as the VM makes, copies and releases them:
// object and array cells hold a count of what they name.

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "testhost/facts.h"
#include "testhost/sim.h"

namespace sim {

namespace {
// A type word above kLastBasic is a class info's address, with kArrayOfClassBit added when the
// cell holds an array of that class. The bit alone decides between this test and IsArrayKind for
// such words, so class info addresses must leave it clear.
bool IsObjectKind(ScriptTypeId type) {
    return type == type_code::kObject || (type > type_code::kLastBasic && !(type & type_code::kArrayOfClassBit));
}
bool IsArrayKind(ScriptTypeId type) {
    return (type >= type_code::kObjectArray && type <= type_code::kBoolArray) ||
           (type > type_code::kLastBasic && (type & type_code::kArrayOfClassBit));
}
}  // namespace

ScriptValue Host::FloatCell(float v) { return {script_type::kFloat, std::bit_cast<std::uint32_t>(v)}; }

// Each cell made here owns one count on its identity, which ReleaseCell gives back. A null
// identity leaves the payload 0 and nothing retained.
ScriptValue Host::IdentityCell(ScriptObjectIdentity* identity, ScriptClassInfo* classInfo) {
    if (identity) HostRetain(identity);
    // An object of a form type without a script class still is an object cell.
    return {classInfo ? Word(classInfo) : script_type::kObject, Word(identity)};
}

// The form must be one NewForm made and Reset has not dropped, since the identity is read at once.
// For a form first named here, IdentityFor leaves a count of 1, held by the binding; the cell then
// raises it to 2, which also takes a handle reference.
ScriptValue Host::ObjectCell(const void* form) {
    if (!form) return NoneCell();
    ScriptObjectIdentity* identity = IdentityFor(form);
    return IdentityCell(identity, identity->classInfo);
}

ScriptValue Host::StringCell(std::string_view text) { return {script_type::kString, Word(Intern(text))}; }

// Takes over the references the elements hold: their words are copied as they are, without
// CopyCell, and ArrayRelease releases them later. The caller must not release those elements
// itself.
ScriptValue Host::ArrayCell(ScriptTypeId type, const std::vector<ScriptValue>& elements) {
    // A cell takes 8 bytes, and an empty array still gets room for one: 0 elements ask for the
    // header plus 8 bytes, 3 elements for the header plus 24.
    const std::size_t bytes = kArrayHeaderBytes + 8 * std::max<std::size_t>(elements.size(), 1);
    auto* array = static_cast<ScriptArrayObject*>(std::calloc(1, bytes));
    array->hostWords00[0] = 1;  // the cell's reference
    array->count = static_cast<std::uint32_t>(elements.size());
    if (!elements.empty()) std::memcpy(array->elements, elements.data(), 8 * elements.size());
    {
        std::lock_guard lock(mutex_);
        // Being in arrays_ is what makes ReleaseCell accept the array and lets Reset free it if a
        // test leaves it behind.
        arrays_.insert(array);
    }
    return {type, Word(array)};
}

ScriptValue Host::FloatArrayCell(const std::vector<float>& values) {
    std::vector<ScriptValue> cells;
    for (float v : values) cells.push_back(FloatCell(v));
    return ArrayCell(script_type::kFloatArray, cells);
}

ScriptValue Host::SpellArrayCell(const std::vector<const void*>& spells) {
    std::vector<ScriptValue> cells;
    for (const void* s : spells) cells.push_back(ObjectCell(s));
    // The element class travels in the type word itself, as the Spell class info's address with
    // the array bit set. A null spell becomes a none cell within the array.
    return ArrayCell(Word(ClassInfo(form_code::kSpell)) | type_code::kArrayOfClassBit, cells);
}

void Host::ArrayRetain(ScriptArrayObject* array) { __atomic_add_fetch(&array->hostWords00[0], 1, __ATOMIC_SEQ_CST); }

void Host::ArrayRelease(ScriptArrayObject* array) {
    // Only the release that brings the count to 0 goes on. Elements must be released before the
    // memory goes, and an element that is itself an array comes back here through ReleaseCell.
    if (__atomic_sub_fetch(&array->hostWords00[0], 1, __ATOMIC_SEQ_CST) != 0) return;
    for (std::uint32_t i = 0; i < array->count; ++i) ReleaseCell(&array->elements[i]);
    {
        std::lock_guard lock(mutex_);
        arrays_.erase(array);
    }
    std::free(array);
}

bool Host::IsArray(const void* p) const {
    std::lock_guard lock(mutex_);
    return arrays_.count(static_cast<ScriptArrayObject*>(const_cast<void*>(p))) != 0;
}

std::size_t Host::LiveArrays() const {
    std::lock_guard lock(mutex_);
    return arrays_.size();
}

// Gives up what the cell holds; the type word stays.
void Host::ReleaseCell(ScriptValue* cell) {
    if (cell->payload != 0) {
        if (IsObjectKind(cell->type)) {
            HostRelease(reinterpret_cast<ScriptObjectIdentity*>(cell->payload));
        } else if (IsArrayKind(cell->type)) {
            auto* array = reinterpret_cast<ScriptArrayObject*>(cell->payload);
            // The address is looked up before the array is touched, so a payload that is not in
            // arrays_ is reported without its count being read or changed.
            if (IsArray(array)) ArrayRelease(array);
            else Violation("release of a cell whose array is unknown");
        }
    }
    // With the payload at 0, a second release of the same cell does nothing.
    cell->payload = 0;
}

// The one copy rule, of the tests' copies and of the host's copy routine.
ScriptValue Host::CopyCell(const ScriptValue& cell) {
    // The copy shares the object or array and adds one count to it, so both cells need their own
    // release. Other kinds, strings among them, carry no count and are copied as plain words.
    if (cell.payload != 0) {
        if (IsObjectKind(cell.type)) HostRetain(reinterpret_cast<ScriptObjectIdentity*>(cell.payload));
        else if (IsArrayKind(cell.type)) ArrayRetain(reinterpret_cast<ScriptArrayObject*>(cell.payload));
    }
    return cell;
}

}  // namespace sim
