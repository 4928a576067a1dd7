/*
 * Keeps the interpreter's chosen behaviours as constant text, next to the numbers that go with
 * some of them. The text steers nothing: execute.cpp and the conversions carry the behaviour out,
 * so a row and its code have to be changed together. The instruction loop takes its smallest array
 * size from here but its largest from the machine's limits.
 */
#pragma once
// What the interpreter does where the game's behaviour is not known. Each
// row is one decision; the code that carries it out names the constant
// beside it. The README's sandbox section lists the same rows for authors.

#include <array>
#include <cstdint>

namespace vm {

// Both pointers refer to string literals, which live as long as the program, so rows can be copied
// freely.
struct Choice {
    const char* question;
    const char* answer;
};

// The count is part of the type. A new row without a higher count does not compile, while a count
// higher than the rows leaves null pointers at the end for readers to trip over.
inline constexpr std::array<Choice, 17> kChoices{{
    {"Float to String", "six decimals, as printf's %f: 1.500000"},
    {"Array to String", "[a, b, c] with each element's own text; None prints None"},
    {"String to Int", "an optional sign and the leading decimal digits after leading spaces; else 0; '0x1F' gives 0"},
    {"String to Float", "strtod's leading number after leading spaces; else 0.0"},
    {"Float to Bool", "True for any value other than 0.0 (no epsilon)"},
    {"Float to Int beyond the Int range", "saturates at -2147483648 or 2147483647; NaN gives 0"},
    {"Int overflow", "wraps around in 32 bits"},
    {"<, <=, >, >= on kinds other than Int and Float", "Strings by their text without regard to case; other kinds by their truth values"},
    {"Int or Float division, Int modulo by zero", "an error is logged and the destination keeps its value"},
    {"array index out of range, or on None", "an error is logged; a read gives the element type's default, a write does nothing"},
    {"array size outside 1-128 at run time", "an error is logged and the result is None; a size held in a variable is accepted"},
    {"Find/RFind start index out of range", "an error is logged and the result is -1; an empty array gives -1 without one; on None the result is -1 with an error"},
    {"OnBeginState for the auto state at creation", "not sent"},
    {"states and a parent script", "each script of the chain, child first: its current state's function, then its empty state's"},
    {"String default", "the empty string"},
    {"None into a non-object variable", "the warning is logged and the variable gets its type's default"},
    {"GetState/GotoState missing from a compiled script", "supplied by the interpreter, with onEndState and onBeginState sent as the compiled ones do"},
}};

inline constexpr int kFloatDecimals = 6;
// Array creation refuses sizes below this with a logged error, so a size of 0 gives None and not
// an empty array.
inline constexpr std::int32_t kMinArraySize = 1;
inline constexpr std::int32_t kMaxArraySize = 128;

}  // namespace vm
