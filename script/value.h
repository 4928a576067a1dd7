#pragma once
// The per-type conversion family between value cells and the plain values of
// the script functions: ReadArgument fills a plain value from an argument cell,
// WriteResult stores a plain value into the result cell, TypeIdOf gives the
// type word a parameter or result is declared with. No conversion fails: a
// cell of another kind gives the neutral value.
//
// Scalars and strings are here; forms and arrays specialise ScriptConversion in
// script/forms.h and script/arrays.h.

#include <cstdint>

#include "host/script_vm.h"

using UInt32 = std::uint32_t;

// Truncation toward zero through a signed 64-bit integer, keeping the low 32
// bits; a NaN, an infinity or a magnitude of 2^63 or more gives 0 (the low
// word of the integer-indefinite pattern the hardware produces).
inline UInt32 TruncateToLow32(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(value > -kLimit && value < kLimit)) return 0;
    return static_cast<UInt32>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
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
    static void Read(UInt32* out, const ScriptValue* value);
    static void Write(ScriptValue* result, const UInt32* source, ScriptRegistry*) { result->AssignInt(*source); }
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kInt; }
};

template <>
struct ScriptConversion<float> {
    static void Read(float* out, const ScriptValue* value);
    static void Write(ScriptValue* result, const float* source, ScriptRegistry*) { result->AssignFloat(*source); }
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kFloat; }
};

template <>
struct ScriptConversion<StringCache::Ref> {
    // *out must start without text; the host assigns the argument's text to it.
    static void Read(StringCache::Ref* out, const ScriptValue* value);
    static void Write(ScriptValue* result, const StringCache::Ref* source, ScriptRegistry*) {
        result->AssignString(source->data);
    }
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kString; }
};
