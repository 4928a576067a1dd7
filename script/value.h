#pragma once
// The per-type conversion family between value cells and the plain values of
// the script functions: ReadArgument fills a plain value from an argument cell,
// WriteResult stores a plain value into the result cell, TypeIdOf gives the
// type word a parameter or result is declared with. No conversion fails: a
// cell of another kind gives the neutral value.
//
// Scalars and strings are here; forms and arrays specialise ScriptConversion in
// script/forms.h and script/arrays.h.

#include <bit>
#include <cstdint>

#include "host/routines.h"
#include "host/script_vm.h"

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
    // An Int cell is read inline; the other kinds out of line.
    static void Read(UInt32* out, const ScriptValue* value) {
        *out = value->type == script_type::kInt ? value->payload : OtherKind(value);
    }
    [[gnu::noinline]] static UInt32 OtherKind(const ScriptValue* value) {
        switch (value->type) {
            case script_type::kFloat: return TruncateToLow32(std::bit_cast<float>(value->payload));
            case script_type::kBool: return value->payload & 0xFF;
            default: return 0;
        }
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
            case script_type::kInt: return static_cast<float>(static_cast<std::int32_t>(value->payload));
            case script_type::kBool: return static_cast<float>(value->payload & 0xFF);
            default: return 0.0f;
        }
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
