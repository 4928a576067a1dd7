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

using sim::PutF32;
using sim::PutPtr;
using sim::PutU16;
using sim::PutU32;
using sim::U32;
using sim::U64;
using sim::Word;
inline std::uint8_t* PtrAt(const void* record, std::uint32_t offset) { return sim::BytesAt(record, offset); }
inline const void* AsPtr(std::uint64_t word) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word)); }

inline std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// ------------------------------------------------------------------ host facts

namespace type {
using namespace sim::form_code;
constexpr std::uint32_t kLeveled = kLeveledItem, kDescriptor = kSoundDescriptor;
constexpr std::uint32_t kAll[] = {kForm, kSound, kMagicEffect, kEnchantment, kSpell, kArmor,
                                  kLight, kLeveled, kWeather, kPerk, kDescriptor};
}  // namespace type

namespace cell {
using sim::type_code::kNone, sim::type_code::kObject, sim::type_code::kString, sim::type_code::kInt,
    sim::type_code::kFloat, sim::type_code::kBool, sim::type_code::kObjectArray, sim::type_code::kFloatArray,
    sim::type_code::kLastBasic;
inline ScriptTypeId BaseKind(ScriptTypeId t) { return t <= kLastBasic ? t : (t & 1) ? kObjectArray : kObject; }
inline bool IsArrayType(ScriptTypeId t) {
    return (t >= kObjectArray && t <= sim::type_code::kBoolArray) || (t > kLastBasic && (t & 1));
}
}  // namespace cell

inline bool IsClassType(ScriptTypeId t) { return t > cell::kLastBasic && !(t & 1); }
inline bool IsClassArrayType(ScriptTypeId t) { return t > cell::kLastBasic && (t & 1); }

constexpr std::uint32_t kFirstRuntimeId = sim::form_at::kFirstRuntimeId;
constexpr std::uint32_t kArrayCount = sim::array_at::kCount, kArrayElements = sim::array_at::kElements;
constexpr std::uint32_t kIdentityHandle = sim::identity_at::kHandle;
constexpr std::uint32_t kMovementTableFloats = sim::movement_at::kFloats;
constexpr std::uint32_t kMovementRecordSize = sim::movement_at::kSize;
constexpr std::uint32_t kTESFormTypeRecord = sim::address::kFormTypeRecord,
                        kMovementTypeFormTypeRecord = sim::address::kMovementTypeRecord;
constexpr std::uint32_t kLockBit = sim::identity_at::kLockBit;
// A reader of a locked identity yields this many times before it sleeps.
constexpr std::uint32_t kYieldingWaits = 10001;

// Sizes of the records made here: each ends right after the last field any
// function may touch, so a write past a field shows in the guard bytes. A
// plain form's 0x20 bytes are this checker's choice: nothing reads past its id.
constexpr std::uint32_t kSpellSize = sim::spell_at::kSize, kEntrySize = sim::entry_at::kSize,
                        kMagicEffectSize = sim::effect_at::kSize, kSoundSize = sim::sound_at::kSize,
                        kSmallFormSize = sim::form_at::kSize, kLightSize = sim::light_at::kSize,
                        kWeatherSize = sim::weather_at::kSize, kLeveledSize = sim::leveled_at::kSize,
                        kLeveledEntrySize = sim::leveled_at::kEntrySize, kArmorSize = sim::armor_at::kSize,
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

Prediction Predict(sim::Host& host, const Registered& fn, const std::vector<ScriptValue>& args,
                   const sim::FaultPlan& faults);

// The fields a call may write, sorted, and whether it changes at most one.
struct AllowedWrites {
    std::vector<Unit> units;
    bool single = false;
    // The field holding `offset` of `record`, or null.
    const Unit* Find(const void* record, long offset) const;
};

AllowedWrites DeriveWrites(sim::Host& host, const Registered& fn, const Prediction& p);

// The host routines a function may call: those its signature brings and its own.
std::vector<std::string> AllowedRoutines(const Registered& fn);

}  // namespace hardening
