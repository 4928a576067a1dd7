#pragma once
// The per-type conversion family between value cells and the plain values of
// the script functions: ReadArgument fills a plain value from an argument cell,
// WriteResult stores a plain value into the result cell, TypeIdOf gives the
// type word a parameter or result is declared with. No conversion fails: a
// cell of another kind gives the neutral value. The writers of the host's value
// cell (host/script_vm.h) are here too.
//
// Scalars and strings are here; forms and arrays specialise ScriptConversion in
// script/forms.h and script/arrays.h.

#include <bit>
#include <cstdint>

#include "host/routines.h"
#include "host/script_vm.h"
#include "script/identity.h"

// The cell writers: each gives the cell's old content back to the host first.
inline void AssignNone(ScriptValue* cell) {
    host::ScriptValueRelease(cell);
    cell->type = script_type::kNone;
    cell->payload = 0;
}
inline void AssignInt(ScriptValue* cell, std::uint32_t value) {
    host::ScriptValueRelease(cell);
    cell->type = script_type::kInt;
    cell->payload = value;
}
inline void AssignFloat(ScriptValue* cell, float value) {
    host::ScriptValueRelease(cell);
    cell->type = script_type::kFloat;
    cell->payload = std::bit_cast<std::uint32_t>(value);
}
inline void AssignString(ScriptValue* cell, const char* text) {
    host::ScriptValueRelease(cell);
    cell->type = script_type::kString;
    // The payload is a Ref of the host's; it holds nothing after the release.
    cell->payload = 0;
    host::StringRefAssign(reinterpret_cast<StringCache::Ref*>(&cell->payload), text);
}
// An object cell: the class type word alone, then the identity it holds.
inline void AssignClassType(ScriptValue* cell, ScriptClassInfo* classInfo) {
    host::ScriptValueRelease(cell);
    cell->type = reinterpret_cast<ScriptTypeId>(classInfo);
    cell->payload = 0;
}
// Only a cell of an object type takes the identity, with a count of its own.
inline void AttachIdentity(ScriptValue* cell, ScriptObjectIdentity* identity) {
    if (cell->BaseKind() != script_type::kObject) return;
    host::ScriptValueRelease(cell);  // leaves the type word in place
    if (identity) RetainIdentity(identity);
    cell->payload = reinterpret_cast<std::uint32_t>(identity);
}

template <class T>
struct ScriptConversion;  // Read, Write and TypeId for one plain type

template <class T>
void ReadArgument(T* out, const ScriptValue* value) {
    ScriptConversion<T>::Read(out, value);
}
template <class T>
void WriteResult(ScriptValue* result, const T* source, ScriptRegistry* registry) {
    ScriptConversion<T>::Write(result, source, registry);
}
template <class T>
ScriptTypeId TypeIdOf(ScriptRegistry* registry) {
    return ScriptConversion<T>::TypeId(registry);
}

template <>
struct ScriptConversion<void> {
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kNone; }
};

template <>
struct ScriptConversion<std::uint32_t> {
    // An Int cell is read inline (and laid out as the path taken); the other
    // kinds out of line.
    static void Read(std::uint32_t* out, const ScriptValue* value) {
        *out = __builtin_expect(value->type == script_type::kInt, 1) ? value->payload : OtherKind(value);
    }
    [[gnu::noinline]] static std::uint32_t OtherKind(const ScriptValue* value) {
        switch (value->type) {
            case script_type::kFloat: return TruncateFloatBits(value->payload);
            case script_type::kBool: return value->payload & 0xFF;
            default: return 0;
        }
    }
    // The float's truncation toward zero, the low 32 bits of its 64-bit
    // integer (0 when not finite or outside that range), worked out from its
    // bits: no floating-point instruction runs, so the thread's MXCSR neither
    // traps nor keeps a flag. A float of 2^55 or more in magnitude (the
    // significand's last bit worth 2^32 or more) has low 32 bits of 0, in
    // the 64-bit range or not.
    static std::uint32_t TruncateFloatBits(std::uint32_t bits) {
        const std::uint32_t exponent = (bits >> 23) & 0xFF;
        if (exponent < 127 || exponent >= 150 + 32) return 0;  // below 1, at least 2^55, or not finite
        const std::uint32_t significand = (bits & 0x7FFFFF) | 0x800000;
        const int shift = static_cast<int>(exponent) - 150;  // the significand's last bit is worth 2^shift
        const std::uint32_t magnitude = shift >= 0 ? significand << shift : significand >> -shift;
        return (bits & 0x80000000u) ? 0u - magnitude : magnitude;
    }
    static void Write(ScriptValue* result, const std::uint32_t* source, ScriptRegistry*) { AssignInt(result, *source); }
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kInt; }
};

template <>
struct ScriptConversion<float> {
    // A Float cell is read inline; the other kinds out of line.
    static void Read(float* out, const ScriptValue* value) {
        *out = value->type == script_type::kFloat ? std::bit_cast<float>(value->payload) : OtherKind(value);
    }
    [[gnu::noinline]] static float OtherKind(const ScriptValue* value) {
        switch (value->type) {
            case script_type::kInt: return FloatOfInt(static_cast<std::int32_t>(value->payload));
            case script_type::kBool: return static_cast<float>(value->payload & 0xFF);
            default: return 0.0f;
        }
    }
    // The float nearest the integer, ties to even, whatever rounding MXCSR
    // holds: below 2^24 every integer is a float, so the conversion is exact;
    // a wider one is rounded here to 24 significant bits and put together as
    // a bit pattern.
    static float FloatOfInt(std::int32_t integer) {
        const std::uint32_t magnitude =
            integer < 0 ? 0u - static_cast<std::uint32_t>(integer) : static_cast<std::uint32_t>(integer);
        if (magnitude < (1u << 24)) return static_cast<float>(integer);
        const int dropped = 8 - __builtin_clz(magnitude);  // bits below the 24 kept: 1 to 8
        const std::uint32_t rest = magnitude & ((1u << dropped) - 1);
        const std::uint32_t half = 1u << (dropped - 1);
        std::uint32_t kept = magnitude >> dropped;  // 2^23 <= kept < 2^24
        if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;  // 2^24 carries into the exponent
        // kept * 2^dropped: the biased exponent of 2^23 * 2^dropped is
        // 150 + dropped, and kept's own leading bit adds 1 to 149 + dropped.
        const std::uint32_t bits = (static_cast<std::uint32_t>(149 + dropped) << 23) + kept;
        return std::bit_cast<float>(bits | (integer < 0 ? 0x80000000u : 0u));
    }
    static void Write(ScriptValue* result, const float* source, ScriptRegistry*) { AssignFloat(result, *source); }
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kFloat; }
};

template <>
struct ScriptConversion<StringCache::Ref> {
    // *out must start without text; the host assigns the argument's text to it.
    static void Read(StringCache::Ref* out, const ScriptValue* value) {
        const char* text =
            value->type == script_type::kString ? reinterpret_cast<const char*>(value->payload) : nullptr;
        host::StringRefAssign(out, text);
    }
    static void Write(ScriptValue* result, const StringCache::Ref* source, ScriptRegistry*) {
        AssignString(result, source->data);
    }
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kString; }
};
