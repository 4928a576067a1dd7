#pragma once
// Reads the text of one script argument as the type the function declares for
// it: Int and Float literals, texts with the language's escapes, None, forms
// by name and [a, b] arrays, and cells marked raw: that a compiled script
// would not pass. The command line and the scenarios' calls both go through
// it; cells.h then makes the host's cells.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace simulator {

// A converted argument, before the host makes its cell.
struct Argument {
    enum class Kind { kNone, kInt, kFloat, kString, kForm, kFloatArray, kFormArray };
    Kind kind = Kind::kNone;
    std::uint32_t bits = 0;  // kInt as the script machine carries it; kFloat's bits
    std::string text;
    const void* form = nullptr;
    std::vector<std::uint32_t> numbers;  // kFloatArray, as bits
    std::vector<const void*> forms;      // null for None elements
    bool raw = false;  // written raw:, whatever the parameter's type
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

enum class Parsed { kOk, kMalformed, kOutOfRange };

// A whole decimal number with at most one sign, from -2147483648 to
// 2147483647, or up to 4294967295 where `unsignedToo` (a field's bit pattern).
Parsed ParseInt(std::string_view text, std::uint32_t* out, bool unsignedToo = false);
// A decimal number (2, -0.5, 1.5e3) that fits a float, or one of the texts of
// the special floats (value.h: nan, inf, -inf, nan:0x7FC00001); the float's bits.
Parsed ParseFloat(std::string_view text, std::uint32_t* bits);
// A text in double quotes with the escapes \" \\ \n \t; no NUL.
bool ParseQuotedString(std::string_view text, std::string* out, std::string* error);

// "a, [b, c], \"d, e\"" split at the commas outside brackets and quotes, each
// part without its surrounding blanks. False when brackets or quotes are
// unbalanced.
bool SplitArguments(std::string_view text, std::vector<std::string>* out);

// Converts `text` for a parameter of script type `type` (Int, Float, String,
// a class name, or one of those with []). "raw:TYPE:TEXT" converts TEXT as
// TYPE instead (Int, Float, String, Form for a form of any kind, Float[] or
// Form[], or raw:None) for a cell the parameter does not declare. On failure
// answers false with the reason in *error.
bool Convert(const std::string& text, const std::string& type, Quoting quoting, const FormNames& names,
             Argument* out, std::string* error);

}  // namespace simulator
