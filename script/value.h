#pragma once
// The per-type conversion family between value cells and the plain values of
// the script functions: ReadArgument fills a plain value from an argument cell,
// WriteResult stores a plain value into the result cell, TypeIdOf gives the
// type word a parameter or result is declared with. No conversion fails: a
// cell of another kind gives the neutral value. Every operation of the host's
// value cell (host/script_vm.h) is defined here.
//
// Scalars and strings are here; forms and arrays specialise ScriptConversion in
// script/forms.h and script/arrays.h.

#include <bit>
#include <cstdint>

#include "host/routines.h"
#include "host/script_vm.h"
#include "script/identity.h"

using UInt32 = std::uint32_t;

// Truncation toward zero through a signed 64-bit integer, keeping the low 32
// bits; a NaN, an infinity or a magnitude of 2^63 or more gives 0 (the low
// word of the integer-indefinite pattern the hardware produces). Within the
// signed 32-bit range SSE2's truncation gives the same word; only a wider
// value goes through the x87 64-bit conversion, out of line.
[[gnu::cold]] UInt32 TruncateWideToLow32(double value);
inline UInt32 TruncateToLow32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<UInt32>(static_cast<std::int32_t>(value));
    return TruncateWideToLow32(value);
}

inline StringCache::Ref::Ref(const char* text) { StringRefConstruct(this, text); }

// The cell writers: each gives the cell's old content back to the host first.
inline ScriptTypeId ScriptValue::BaseKind() const {
    if (type <= script_type::kLastBasic) return type;
    return (type & script_type::kArrayOfClassBit) ? script_type::kObjectArray : script_type::kObject;
}
inline void ScriptValue::AssignNone() {
    ScriptValueRelease(this);
    type = script_type::kNone;
    payload = 0;
}
inline void ScriptValue::AssignInt(std::uint32_t value) {
    ScriptValueRelease(this);
    type = script_type::kInt;
    payload = value;
}
inline void ScriptValue::AssignFloat(float value) {
    ScriptValueRelease(this);
    type = script_type::kFloat;
    payload = std::bit_cast<std::uint32_t>(value);
}
inline void ScriptValue::AssignString(const char* text) {
    ScriptValueRelease(this);
    type = script_type::kString;
    // The payload is a Ref of the host's; it holds nothing after the release.
    payload = 0;
    StringRefAssign(reinterpret_cast<StringCache::Ref*>(&payload), text);
}
// An object cell: the class type word alone, then the identity it holds.
inline void ScriptValue::AssignClassType(ScriptClassInfo* classInfo) {
    ScriptValueRelease(this);
    type = reinterpret_cast<ScriptTypeId>(classInfo);
    payload = 0;
}
// Only a cell of an object type takes the identity, with a count of its own.
inline void ScriptValue::AttachIdentity(ScriptObjectIdentity* identity) {
    if (BaseKind() != script_type::kObject) return;
    ScriptValueRelease(this);  // leaves the type word in place
    if (identity) RetainIdentity(identity);
    payload = reinterpret_cast<std::uint32_t>(identity);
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
struct ScriptConversion<UInt32> {
    // An Int cell is read inline (and laid out as the path taken); the other
    // kinds out of line.
    static void Read(UInt32* out, const ScriptValue* value) {
        *out = __builtin_expect(value->type == script_type::kInt, 1) ? value->payload : OtherKind(value);
    }
    [[gnu::noinline]] static UInt32 OtherKind(const ScriptValue* value) {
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
    static UInt32 TruncateFloatBits(std::uint32_t bits) {
        const std::uint32_t exponent = (bits >> 23) & 0xFF;
        if (exponent < 127 || exponent >= 150 + 32) return 0;  // below 1, at least 2^55, or not finite
        const std::uint32_t significand = (bits & 0x7FFFFF) | 0x800000;
        const int shift = static_cast<int>(exponent) - 150;  // the significand's last bit is worth 2^shift
        const UInt32 magnitude = shift >= 0 ? significand << shift : significand >> -shift;
        return (bits & 0x80000000u) ? 0u - magnitude : magnitude;
    }
    static void Write(ScriptValue* result, const UInt32* source, ScriptRegistry*) { result->AssignInt(*source); }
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
    static void Write(ScriptValue* result, const float* source, ScriptRegistry*) { result->AssignFloat(*source); }
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kFloat; }
};

template <>
struct ScriptConversion<StringCache::Ref> {
    // *out must start without text; the host assigns the argument's text to it.
    static void Read(StringCache::Ref* out, const ScriptValue* value) {
        const char* text =
            value->type == script_type::kString ? reinterpret_cast<const char*>(value->payload) : nullptr;
        StringRefAssign(out, text);
    }
    static void Write(ScriptValue* result, const StringCache::Ref* source, ScriptRegistry*) {
        result->AssignString(source->data);
    }
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kString; }
};
