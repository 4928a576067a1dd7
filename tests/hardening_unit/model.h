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

#include "tests/hardening_unit/surface.h"

namespace hardening {

// ------------------------------------------------------------------ raw record access
// Record fields at the raw offsets of the host's layouts.

inline std::uint32_t U32(const void* record, std::uint32_t offset) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, 4);
    return v;
}
inline std::uint64_t U64(const void* record, std::uint32_t offset) {
    std::uint64_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, 8);
    return v;
}
inline void PutU32(void* record, std::uint32_t offset, std::uint32_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 4);
}
inline void PutU16(void* record, std::uint32_t offset, std::uint16_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 2);
}
inline void PutF32(void* record, std::uint32_t offset, float v) {
    PutU32(record, offset, std::bit_cast<std::uint32_t>(v));
}
inline std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
inline void PutPtr(void* record, std::uint32_t offset, const void* p) { PutU32(record, offset, Word(p)); }
inline std::uint8_t* PtrAt(const void* record, std::uint32_t offset) {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(U32(record, offset)));
}
inline const void* AsPtr(std::uint64_t word) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word)); }

inline std::string Hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

// ------------------------------------------------------------------ host facts

namespace type {
constexpr std::uint32_t kForm = 0, kSound = 0x0F, kMagicEffect = 0x12, kEnchantment = 0x15, kSpell = 0x16,
                        kArmor = 0x1A, kLight = 0x1F, kLeveled = 0x35, kWeather = 0x36, kPerk = 0x5C,
                        kDescriptor = 0x80;
constexpr std::uint32_t kAll[] = {kForm, kSound, kMagicEffect, kEnchantment, kSpell, kArmor,
                                  kLight, kLeveled, kWeather, kPerk, kDescriptor};
}  // namespace type

namespace cell {
constexpr ScriptTypeId kNone = 0, kObject = 1, kString = 2, kInt = 3, kFloat = 4, kBool = 5, kObjectArray = 11,
                       kFloatArray = 14, kLastBasic = 15;
inline ScriptTypeId BaseKind(ScriptTypeId t) { return t <= kLastBasic ? t : (t & 1) ? kObjectArray : kObject; }
inline bool IsArrayType(ScriptTypeId t) { return (t >= 11 && t <= 15) || (t > kLastBasic && (t & 1)); }
}  // namespace cell

inline bool IsClassType(ScriptTypeId t) { return t > cell::kLastBasic && !(t & 1); }
inline bool IsClassArrayType(ScriptTypeId t) { return t > cell::kLastBasic && (t & 1); }

constexpr std::uint32_t kFirstRuntimeId = 0xFF000000u;
constexpr std::uint32_t kArrayCount = 0x08, kArrayElements = 0x14;
constexpr std::uint32_t kIdentityHandle = 0x10;
constexpr std::uint32_t kMovementTableFloats = 11;
constexpr std::uint32_t kMovementRecordSize = 0x18 + 4 * kMovementTableFloats;
constexpr std::uint32_t kTESFormTypeRecord = 0x0123B000, kMovementTypeFormTypeRecord = 0x01256CA8;
constexpr std::uint32_t kLockBit = 0x80000000u;
// A reader of a locked identity yields this many times before it sleeps.
constexpr std::uint32_t kYieldingWaits = 10001;

// Sizes of the records made here: each ends right after the last field any
// function may touch, so a write past a field shows in the guard bytes.
constexpr std::uint32_t kSpellSize = 0x90, kEntrySize = 0x18, kMagicEffectSize = 0xE4, kSoundSize = 0x24,
                        kSmallFormSize = 0x10, kLightSize = 0xB4, kWeatherSize = 0x56C, kLeveledSize = 0x2C,
                        kLeveledEntrySize = 12, kArmorSize = 0x124, kPlainFormSize = 0x20;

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
