// The one converter from argument text to script values, for the command line
// and for scenarios.

#include "simulator/convert.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "testhost/sim.h"

namespace simulator {

namespace {

// A plain ASCII comparison: the answer does not depend on the locale, and a negative char is
// simply no digit, where std::isdigit needs an unsigned char value.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only blanks and tabs are stripped; a line break stays. Text made of nothing else gives "" early,
// because npos as a start would make substr throw.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Goes by the first letter and knows capitals only, as script class names are written: "an Armor",
// "a Spell". An empty word gets "a".
const char* Article(const std::string& word) {
    return !word.empty() && std::string_view("AEIOU").find(word[0]) != std::string_view::npos ? "an" : "a";
}

}  // namespace

// The sign is taken off by hand because from_chars accepts no sign for an unsigned value. *out is
// written only on success.
bool ParseInt(std::string_view text, std::uint32_t* out, bool unsignedToo) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Digits only from here: a second sign, blanks or a prefix are refused.
    if (text.empty() || !IsDigit(text[0])) return false;
    // 64 bits wide, so that a number just past 32 bits is still read whole and then refused by the
    // range checks below; one past 64 bits fails in from_chars itself.
    std::uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return false;
    if (negative) {
        // The negative side reaches one further than the positive. Subtracting from 0u gives the
        // two's complement bits without signed overflow: "-1" becomes 0xFFFFFFFF and "-2147483648"
        // becomes 0x80000000.
        if (v > 0x80000000ull) return false;
        *out = static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(v));
        return true;
    }
    if (v > (unsignedToo ? 0xFFFFFFFFull : 0x7FFFFFFFull)) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

bool ParseFloat(std::string_view text, float* out) {
    // Checked by hand first: from_chars alone would take "inf", "nan" and
    // hexadecimal digits.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The number without its sign starts here. from_chars refuses a leading '+', so the sign is
    // kept in `negative` and applied to the result.
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    // Digits on both sides of the point count together: "5." and ".5" pass, "." and a lone sign do
    // not.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent needs a digit of its own, so "1e" and "1e+" are refused.
        if (i == text.size() || !IsDigit(text[i])) return false;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    if (i != text.size()) return false;
    float v = 0;
    const auto r = std::from_chars(text.data() + start, text.data() + text.size(), v);
    // The form is already checked, so this mainly catches size: "1e50" is well written but fits no
    // float.
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
    *out = negative ? -v : v;
    return true;
}

bool SplitArguments(std::string_view text, std::vector<std::string>* out) {
    out->clear();
    // Blank text means no arguments at all, not one empty argument; this is how "[]" becomes an
    // empty array in Convert. "a," still gives two parts, "a" and "".
    if (Trim(text).empty()) return true;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (char c : text) {
        // The quote is also appended to the part below, since Convert needs to see it around a
        // String.
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '[') ++depth;
        // The decrement runs only for a bracket outside quotes. A ']' with nothing open fails at
        // once, and *out may then hold the parts found so far.
        if (!quoted && c == ']' && --depth < 0) return false;
        if (!quoted && c == ',' && depth == 0) {
            out->push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part has no comma after it to push it.
    out->push_back(Trim(current));
    return depth == 0 && !quoted;
}

bool Convert(const std::string& rawText, const std::string& type, Quoting quoting, const FormNames& names,
             Argument* out, std::string* error) {
    // Raw text keeps its blanks, since they belong to a String given on the command line. It
    // follows that a raw " 5" is refused as an Int.
    const std::string text = quoting == Quoting::kQuoted ? Trim(rawText) : rawText;
    *out = Argument{};
    if (type == "Int") {
        out->kind = Argument::Kind::kInt;
        if (ParseInt(text, &out->bits)) return true;
        *error = "'" + text + "' is no Int (a whole number from -2147483648 to 2147483647)";
        return false;
    }
    if (type == "Float") {
        out->kind = Argument::Kind::kFloat;
        if (ParseFloat(text, &out->number)) return true;
        *error = "'" + text + "' is no Float (a decimal number such as 2.5)";
        return false;
    }
    if (type == "String") {
        out->kind = Argument::Kind::kString;
        if (quoting == Quoting::kRaw) {
            out->text = text;
            return true;
        }
        // The first quote after the opening one must be the last character, so "a"b" is refused;
        // there are no escapes. The size check keeps a single quote from serving as both ends.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
            text.find('"', 1) == text.size() - 1) {
            out->text = text.substr(1, text.size() - 2);
            return true;
        }
        *error = text + " is no String (a text in double quotes, such as \"ff\")";
        return false;
    }
    // Int, Float and String have returned by now, so None is refused for the first two and is
    // plain text for a raw String. The kind stays kNone from the reset above.
    if (text == "None") return true;  // a None form or array
    const bool isArray = type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0;
    if (isArray) {
        const std::string element = type.substr(0, type.size() - 2);
        std::vector<std::string> parts;
        if (text.size() < 2 || text.front() != '[' || text.back() != ']' ||
            !SplitArguments(std::string_view(text).substr(1, text.size() - 2), &parts)) {
            *error = "'" + text + "' is no " + type + " (write an array as [a, b] or None)";
            return false;
        }
        out->kind = element == "Float" ? Argument::Kind::kFloatArray : Argument::Kind::kFormArray;
        // Only these two element types have an array cell in MakeCell.
        if (element != "Float" && element != "Spell") {
            *error = "arrays of " + element + " are not supported";
            return false;
        }
        for (const std::string& part : parts) {
            Argument one;
            std::string why;
            // Each element goes through the same rules as a single argument: None in a Spell array
            // leaves `one.form` null, while in a Float array it is an error.
            if (!Convert(part, element, quoting, names, &one, &why)) {
                *error = "in " + text + ": " + why;
                return false;
            }
            if (element == "Float") out->numbers.push_back(one.number);
            else out->forms.push_back(one.form);
        }
        return true;
    }
    // A form of the parameter's class; a Form parameter takes any form.
    out->kind = Argument::Kind::kForm;
    out->form = names.Find(text);
    if (!out->form) {
        *error = "no form named '" + text + "' (a " + type + " parameter takes a form's name or None)";
        return false;
    }
    const std::string cls = names.ClassOf(out->form);
    // Class names are compared exactly, with no notion of a parent class except for Form.
    if (type != "Form" && cls != type) {
        *error = "'" + text + "' is " + Article(cls) + " " + cls + ", not " + Article(type) + " " + type;
        return false;
    }
    return true;
}

// Numbers and None need no host; texts, forms and arrays are made by the host instance. A form
// array can go out as a Spell array because Convert lets no other element class through.
ScriptValue MakeCell(sim::Host& host, const Argument& a) {
    switch (a.kind) {
        case Argument::Kind::kNone: return sim::Host::NoneCell();
        case Argument::Kind::kInt: return sim::Host::IntCell(a.bits);
        case Argument::Kind::kFloat: return sim::Host::FloatCell(a.number);
        case Argument::Kind::kString: return host.StringCell(a.text);
        case Argument::Kind::kForm: return host.ObjectCell(a.form);
        case Argument::Kind::kFloatArray: return host.FloatArrayCell(a.numbers);
        case Argument::Kind::kFormArray: return host.SpellArrayCell(a.forms);
    }
    return sim::Host::NoneCell();
}

}  // namespace simulator
