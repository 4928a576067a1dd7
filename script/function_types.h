#pragma once
// The types a script function is declared with, besides the host's records:
// the receiver tag, the scalars and strings of script/value.h, and the Float
// result.

#include <cstdint>

#include "host/routines.h"
#include "host/script_vm.h"
#include "script/value.h"

// Receiver of every global function; always a null pointer.
struct StaticFunctionTag;

// A Float result as its bit pattern. Under the i386 conventions a float (or a
// struct of one float) comes back on the x87 stack, which quiets a signalling
// NaN and traps when the calling thread unmasks invalid operation; a word
// comes back untouched (in eax, or in memory).
struct FloatResult {
    std::uint32_t bits;
};

template <>
struct ScriptConversion<FloatResult> {
    static void Write(ScriptValue* result, const FloatResult* source, ScriptRegistry*) {
        host::ScriptValueRelease(result);
        result->type = script_type::kFloat;
        result->payload = source->bits;
    }
    static ScriptTypeId TypeId(ScriptRegistry*) { return script_type::kFloat; }
};
