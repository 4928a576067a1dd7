#pragma once
// What the random-call checker knows of the host apart from the plugin's own
// headers: raw record access, type codes and layouts; and what it derives
// about one call before making it: the outcome its arguments decide and the
// fields it may write.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "testhost/facts.h"
#include "tests/support/surface/surface.h"

namespace hardening {

// ------------------------------------------------------------------ raw record access
// Record fields at the raw offsets of the host's layouts (testhost/facts.h).

using testhost::PutF32;
using testhost::PutPtr;
using testhost::PutU16;
using testhost::PutU32;
using testhost::U32;
using testhost::U64;
using testhost::Word;
inline std::uint8_t* PtrAt(const void* record, std::uint32_t offset) { return testhost::BytesAt(record, offset); }
inline const void* AsPtr(std::uint64_t word) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word)); }

inline std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// ------------------------------------------------------------------ host facts

namespace type {
using namespace testhost::form_code;
constexpr std::uint32_t kLeveled = kLeveledItem, kDescriptor = kSoundDescriptor;
constexpr std::uint32_t kAll[] = {kForm, kSound, kMagicEffect, kEnchantment, kSpell, kArmor,
                                  kLight, kLeveled, kWeather, kPerk, kDescriptor};
}  // namespace type

namespace cell {
using testhost::type_code::kNone, testhost::type_code::kObject, testhost::type_code::kString, testhost::type_code::kInt,
    testhost::type_code::kFloat, testhost::type_code::kBool, testhost::type_code::kObjectArray, testhost::type_code::kFloatArray,
    testhost::type_code::kLastBasic;
inline ScriptTypeId BaseKind(ScriptTypeId t) { return t <= kLastBasic ? t : (t & 1) ? kObjectArray : kObject; }
inline bool IsArrayType(ScriptTypeId t) {
    return (t >= kObjectArray && t <= testhost::type_code::kBoolArray) || (t > kLastBasic && (t & 1));
}
}  // namespace cell

inline bool IsClassType(ScriptTypeId t) { return t > cell::kLastBasic && !(t & 1); }
inline bool IsClassArrayType(ScriptTypeId t) { return t > cell::kLastBasic && (t & 1); }

constexpr std::uint32_t kFirstRuntimeId = testhost::form_at::kFirstRuntimeId;
constexpr std::uint32_t kArrayCount = testhost::array_at::kCount, kArrayElements = testhost::array_at::kElements;
constexpr std::uint32_t kIdentityHandle = testhost::identity_at::kHandle;
constexpr std::uint32_t kMovementTableFloats = testhost::movement_at::kFloats;
constexpr std::uint32_t kMovementRecordSize = testhost::movement_at::kSize;
constexpr std::uint32_t kTESFormTypeRecord = testhost::address::kFormTypeRecord,
                        kMovementTypeFormTypeRecord = testhost::address::kMovementTypeRecord;
constexpr std::uint32_t kLockBit = testhost::identity_at::kLockBit;
// A reader of a locked identity yields this many times before it sleeps.
constexpr std::uint32_t kYieldingWaits = 10001;

// Sizes of the records made here: each ends right after the last field any
// function may touch, so a write past a field shows in the guard bytes. A
// plain form's 0x20 bytes are this checker's choice: nothing reads past its id.
constexpr std::uint32_t kSpellSize = testhost::spell_at::kSize, kEntrySize = testhost::entry_at::kSize,
                        kMagicEffectSize = testhost::effect_at::kSize, kSoundSize = testhost::sound_at::kSize,
                        kSmallFormSize = testhost::form_at::kSize, kLightSize = testhost::light_at::kSize,
                        kWeatherSize = testhost::weather_at::kSize, kLeveledSize = testhost::leveled_at::kSize,
                        kLeveledEntrySize = testhost::leveled_at::kEntrySize, kArmorSize = testhost::armor_at::kSize,
                        kPlainFormSize = 0x20;

inline ScriptValue ElementOf(const std::uint8_t* array, std::uint32_t i) {
    ScriptValue e;
    std::memcpy(&e, array + kArrayElements + 8 * i, 8);
    return e;
}

// ------------------------------------------------------------------ one call, before it is made

// One field a call may write: `width` bytes at `offset` of a record.
struct Unit {
    const void* record;
    std::uint32_t offset, width;
    bool operator<(const Unit& o) const {
        return std::tie(record, offset, width) < std::tie(o.record, o.offset, o.width);
    }
};

enum class Merge { kRefused, kTooSmall, kProceeds };

// The outcome the arguments decide, as the host sees them before the call.
struct Prediction {
    std::vector<std::uint8_t*> forms;  // per parameter: the form a form argument names, or null
    std::vector<const std::uint8_t*> arrays;  // per parameter: the array an array argument is read as, or null
    std::vector<std::uint8_t*> arrayForms;    // the forms a spell array's elements name
    Merge merge = Merge::kRefused;
    std::uint32_t mergeTotal = 0;
    bool targetAmongSources = false;
    const void* expectedForm = nullptr;  // the form a form result names
    bool hadObject = false;              // that form had a script object before the call
    bool classInfoRefused = false;       // the registry refuses the class info this call asks for
    bool textKnown = false;              // a String result's text follows from the arguments:
    std::string text;                    // this one

    std::uint8_t* Form(unsigned i) const { return i < forms.size() ? forms[i] : nullptr; }
};

Prediction Predict(testhost::Host& host, const Registered& fn, const std::vector<ScriptValue>& args,
                   const testhost::FaultPlan& faults);

// The fields a call may write, sorted, and whether it changes at most one.
struct AllowedWrites {
    std::vector<Unit> units;
    bool single = false;
    // The field holding `offset` of `record`, or null.
    const Unit* Find(const void* record, long offset) const;
};

AllowedWrites DeriveWrites(testhost::Host& host, const Registered& fn, const Prediction& p);

// The host routines a function may call: those its signature brings and its own.
std::vector<std::string> AllowedRoutines(const Registered& fn);

}  // namespace hardening
