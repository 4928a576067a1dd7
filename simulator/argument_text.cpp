// The one reader of argument text, for the command line and for scenarios.

#include "simulator/argument_text.h"

#include <bit>
#include <charconv>

#include "simulator/value.h"

namespace simulator {

namespace {

// A plain range check on ASCII digits: no locale takes part, and a negative char value simply
// answers false.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks here are spaces and tabs alone. Text that is empty or all blanks gives "", and once a
// first non-blank is found the last one exists too: "  a b " has them at 2 and 4, so 3 characters
// are kept.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return "";
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Judges by a capital first letter only, so "Int" gets "an" and "Spell" gets "a"; an empty word
// gets "a".
const char* Article(const std::string& word) {
    return !word.empty() && std::string_view("AEIOU").find(word[0]) != std::string_view::npos ? "an" : "a";
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The types raw: may name, and the parameter type each is converted as.
bool RawType(const std::string& written, std::string* type) {
    // The match is exact, case included, and *type changes only on a match. Class names such as
    // Spell are not in the list: a raw form cell is written as Form.
    for (const char* t : {"Int", "Float", "String", "Form", "Float[]", "Form[]"})
        if (written == t) {
            *type = written;
            return true;
        }
    return false;
}

}  // namespace

// Reads the sign by hand and the digits as an unsigned 64-bit magnitude, then applies the range
// for that sign. *out is written only when the answer is kOk.
Parsed ParseInt(std::string_view text, std::uint32_t* out, bool unsignedToo) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Digits only from here: a second sign, blanks or a prefix are refused.
    if (text.empty() || !IsDigit(text[0])) return Parsed::kMalformed;
    std::uint64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // Something other than a digit after the number makes it malformed, even when the digits
    // before it are already too many.
    if (r.ptr != text.data() + text.size()) {
        // Digits to the end, but more than 64 bits of them.
        for (const char* p = r.ptr; p != text.data() + text.size(); ++p)
            if (!IsDigit(*p)) return Parsed::kMalformed;
        return Parsed::kOutOfRange;
    }
    if (r.ec == std::errc::result_out_of_range) return Parsed::kOutOfRange;
    if (r.ec != std::errc{}) return Parsed::kMalformed;
    if (negative) {
        // The negative side reaches one further than the positive: for -2147483648 the magnitude
        // is 0x80000000, and 0u minus it is 0x80000000 again, the right bit pattern.
        if (v > 0x80000000ull) return Parsed::kOutOfRange;
        *out = static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(v));
        return Parsed::kOk;
    }
    if (v > (unsignedToo ? 0xFFFFFFFFull : 0x7FFFFFFFull)) return Parsed::kOutOfRange;
    *out = static_cast<std::uint32_t>(v);
    return Parsed::kOk;
}

// Tries the special texts, then checks the spelling by hand, and only then lets from_chars compute
// the value of the unsigned part. The sign is put back as a bit at the end.
Parsed ParseFloat(std::string_view text, std::uint32_t* bits) {
    if (ParseSpecialFloat(std::string(text), bits)) return Parsed::kOk;
    // Checked by hand first: from_chars alone would take other spellings of
    // inf and nan, and hexadecimal digits.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // from_chars takes no leading plus, so the conversion starts after the sign.
    const std::size_t start = i;
    // Digits are counted on both sides of the point together, so "5." and ".5" pass while "." and
    // "+" do not.
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return Parsed::kMalformed;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent needs at least one digit after its optional sign: "1e" and "1e+" are
        // malformed.
        if (i == text.size() || !IsDigit(text[i])) return Parsed::kMalformed;
        while (i < text.size() && IsDigit(text[i])) ++i;
    }
    if (i != text.size()) return Parsed::kMalformed;
    float v = 0;
    const auto r = std::from_chars(text.data() + start, text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) return Parsed::kOutOfRange;
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return Parsed::kMalformed;
    // Working on the bits keeps the sign of zero: "-0" gives 0x80000000. Likewise "-2.5" reads
    // 0x40200000 and becomes 0xC0200000.
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(v);
    // All exponent bits set means an infinity or a NaN, which only the special texts may produce.
    if ((magnitude & 0x7F800000u) == 0x7F800000u) return Parsed::kOutOfRange;
    *bits = negative ? magnitude ^ 0x80000000u : magnitude;
    return Parsed::kOk;
}

// Drops the outer quotes and resolves the escapes. On failure *out may hold the part read so far,
// so callers must go by the answer.
bool ParseQuotedString(std::string_view text, std::string* out, std::string* error) {
    out->clear();
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        *error = std::string(text) + " is no String (a text in double quotes, such as \"ff\")";
        return false;
    }
    // The bound stops the loop before the closing quote.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '\0') {
            *error = "a String cannot hold a NUL character (the plugin would see the text end there)";
            return false;
        }
        // Only an unescaped quote gets here, since the escape branch below steps over the
        // character after a backslash.
        if (c == '"') {
            *error = std::string(text) + " is no String (a quote inside a text is written \\\")";
            return false;
        }
        if (c == '\\') {
            // The next character would be the closing quote, so the backslash has nothing to
            // escape: in "ab\" (5 characters) it stands at i = 3, and 3 + 2 is the size.
            if (i + 2 == text.size()) {
                *error = std::string(text) + " is no String (it ends in a lone backslash)";
                return false;
            }
            // Moving i on consumes the escaped character, so two backslashes and an n give one
            // backslash and an n, not a line break.
            const char e = text[++i];
            if (e == 'n') c = '\n';
            else if (e == 't') c = '\t';
            else if (e == '"' || e == '\\') c = e;
            else {
                *error = "unknown escape \\" + std::string(1, e) + " in " + std::string(text) +
                         " (a String knows \\\", \\\\, \\n and \\t)";
                return false;
            }
        }
        *out += c;
    }
    return true;
}

// Walks the text once with a bracket depth and a quote state. Quotes and escapes stay in the
// parts, for ParseQuotedString to resolve later.
bool SplitArguments(std::string_view text, std::vector<std::string>* out) {
    out->clear();
    // Without this, the push after the loop would turn the empty list of "F()" into one empty
    // argument.
    if (Trim(text).empty()) return true;
    std::string current;
    int depth = 0;
    bool quoted = false;
    bool escaped = false;
    for (char c : text) {
        if (quoted && escaped) {
            escaped = false;
        } else if (quoted && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (c == '[') ++depth;
            // Failing as soon as the depth drops below zero refuses "][", whose brackets would add
            // up to 0 at the end.
            if (c == ']' && --depth < 0) return false;
            if (c == ',' && depth == 0) {
                out->push_back(Trim(current));
                current.clear();
                continue;
            }
        }
        current += c;
    }
    // The last part has no comma after it; "a," therefore gives "a" and an empty part.
    out->push_back(Trim(current));
    return depth == 0 && !quoted;
}

bool Convert(const std::string& rawText, const std::string& declared, Quoting quoting, const FormNames& names,
             Argument* out, std::string* error) {
    // On the command line the word is kept as it is, because blanks around it may belong to a
    // String.
    const std::string written = quoting == Quoting::kQuoted ? Trim(rawText) : rawText;
    std::string text = written;
    std::string type = declared;
    bool raw = false;
    if (written.compare(0, 4, "raw:") == 0) {
        raw = true;
        // Only the first colon after the prefix separates: "raw:Float:nan:0x7FC00001" gives the
        // type Float and the text "nan:0x7FC00001". In the same way "raw:String:raw:x" passes the
        // text "raw:x".
        const std::size_t colon = written.find(':', 4);
        const std::string rawType = written.substr(4, colon == std::string::npos ? std::string::npos : colon - 4);
        if (rawType == "None" && colon == std::string::npos) {
            *out = Argument{};
            out->raw = true;
            return true;
        }
        if (colon == std::string::npos || !RawType(rawType, &type)) {
            *error = "'" + written + "': a raw cell is written raw:TYPE:VALUE with TYPE Int, Float, String, Form, "
                     "Float[] or Form[], or raw:None";
            return false;
        }
        text = written.substr(colon + 1);
    }
    *out = Argument{};
    out->raw = raw;
    if (type == "Int") {
        out->kind = Argument::Kind::kInt;
        // The unsigned range stays off, so 4294967295 is refused here; -1 is stored as 0xFFFFFFFF.
        const Parsed p = ParseInt(text, &out->bits);
        if (p == Parsed::kOk) return true;
        *error = p == Parsed::kOutOfRange
                     ? "'" + text + "' is out of range for an Int (-2147483648 to 2147483647)"
                     : "'" + text + "' is no Int (a whole number from -2147483648 to 2147483647)";
        return false;
    }
    if (type == "Float") {
        out->kind = Argument::Kind::kFloat;
        const Parsed p = ParseFloat(text, &out->bits);
        if (p == Parsed::kOk) return true;
        *error = p == Parsed::kOutOfRange
                     ? "'" + text + "' is out of range for a Float (at most 3.4028235e38 either way)"
                     : "'" + text + "' is no Float (a decimal number such as 2.5, or nan, inf, -inf)";
        return false;
    }
    if (type == "String") {
        out->kind = Argument::Kind::kString;
        if (quoting == Quoting::kQuoted) return ParseQuotedString(text, &out->text, error);
        if (text.find('\0') != std::string::npos) {
            *error = "a String cannot hold a NUL character (the plugin would see the text end there)";
            return false;
        }
        out->text = text;
        return true;
    }
    // Int, Float and String have returned by now, so on the command line a String argument None is
    // the four-letter text. Here *out stays of kind kNone, with its raw mark.
    if (text == "None") return true;  // a None form or array
    if (EndsWith(type, "[]")) {
        const std::string element = type.substr(0, type.size() - 2);
        std::vector<std::string> parts;
        // The size test keeps a lone bracket from counting as both ends. "[]" splits into no parts
        // and gives an empty array, which is not the same as None.
        if (text.size() < 2 || text.front() != '[' || text.back() != ']' ||
            !SplitArguments(std::string_view(text).substr(1, text.size() - 2), &parts)) {
            *error = "'" + text + "' is no " + type + " (write an array as [a, b] or None)";
            return false;
        }
        out->kind = element == "Float" ? Argument::Kind::kFloatArray : Argument::Kind::kFormArray;
        if (element != "Float" && element != "Spell" && element != "Form") {
            *error = "arrays of " + element + " are not supported";
            return false;
        }
        for (const std::string& part : parts) {
            Argument one;
            std::string why;
            // Each element goes through this same function as the element type, so None inside a
            // form array becomes a null entry and a wrong class is refused.
            if (!Convert(part, element, quoting, names, &one, &why)) {
                *error = "in " + text + ": " + why;
                return false;
            }
            if (element == "Float") out->numbers.push_back(one.bits);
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
    // Class names must be equal; no kinship between classes is considered. raw:Form: sets the type
    // to Form and so passes this test with any known form.
    if (type != "Form" && cls != type) {
        *error = "'" + text + "' is " + Article(cls) + " " + cls + ", not " + Article(type) + " " + type +
                 " (raw:Form:" + text + " passes it all the same)";
        return false;
    }
    return true;
}

}  // namespace simulator
