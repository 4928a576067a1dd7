#pragma once
// Reads the text of one script argument as the type the function declares for
// it: Int and Float literals, texts, None, forms by name and [a, b] arrays.
// The command line and the scenarios' calls both go through it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/script_vm.h"

namespace sim {
class Host;
}

namespace simulator {

// A converted argument, before the host makes its cell.
struct Argument {
    enum class Kind { kNone, kInt, kFloat, kString, kForm, kFloatArray, kFormArray };
    Kind kind = Kind::kNone;
    std::uint32_t bits = 0;  // an Int as the script machine carries it
    float number = 0;
    std::string text;
    const void* form = nullptr;
    std::vector<float> numbers;
    std::vector<const void*> forms;  // null for None elements
};

// The named forms an argument may refer to.
class FormNames {
public:
    virtual ~FormNames() = default;
    virtual const void* Find(const std::string& name) const = 0;  // null when there is none
    virtual std::string ClassOf(const void* form) const = 0;      // "Spell", "Light", ...
};

// How String arguments are written: as given (one command-line word each), or
// in double quotes (inside a call written as a script writes it).
enum class Quoting { kRaw, kQuoted };

// A whole decimal number with at most one sign, from -2147483648 to
// 2147483647, or up to 4294967295 where `unsignedToo` (a field's bit pattern).
bool ParseInt(std::string_view text, std::uint32_t* out, bool unsignedToo = false);
// A decimal number (2, -0.5, 1.5e3) that fits a float.
bool ParseFloat(std::string_view text, float* out);

// "a, [b, c], \"d, e\"" split at the commas outside brackets and quotes, each
// part without its surrounding blanks. False when brackets or quotes are
// unbalanced.
bool SplitArguments(std::string_view text, std::vector<std::string>* out);

// Converts `text` for a parameter of script type `type` (Int, Float, String,
// a class name, or one of those with []). On failure answers false with the
// reason in *error.
bool Convert(const std::string& text, const std::string& type, Quoting quoting, const FormNames& names,
             Argument* out, std::string* error);

// The cell the script machine would pass for the argument.
ScriptValue MakeCell(sim::Host& host, const Argument& argument);

}  // namespace simulator
