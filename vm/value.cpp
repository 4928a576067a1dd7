// Conversions follow the language's cast table; where the game's result is
// not known the answer is one of the rows of choices.h.
#include "value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "choices.h"
#include "machine.h"

namespace vm {

namespace {

// Folds only ASCII letters and ignores the locale, so the bytes of accented UTF-8 letters pass
// through unchanged and names differing only in the case of such a letter stay different.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Orders by folded bytes read as unsigned, so bytes above 127 sort after ASCII whether or not char
// is signed. When one text is a prefix of the other the shorter comes first: "ab" against "ABC"
// gives -1.
int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Reads leading digits and ignores the rest: " -12abc" gives -12, and text with no digits gives 0
// without any failure being signalled.
std::int32_t TextToInt(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Clamping at each digit keeps v from overflowing however long the text is. The cap is
        // 2^31 rather than 2^31 - 1 so that "-2147483648" survives negation exactly; a positive
        // value is trimmed afterwards.
        if (v > 0x80000000LL) v = 0x80000000LL;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<std::int32_t>::max()) v = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::int32_t FloatToInt(float f) {
    if (std::isnan(f)) return 0;
    // The constant rounds to 2^31 as a float, so whatever passes both range tests fits in an
    // int32. The bounds and the NaN test must precede the cast, which is undefined for values out
    // of range.
    if (f >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

}  // namespace

// Copies every member, so a string or array held by the target is replaced along with the kind,
// which the inline fast path of Assign never does.
void AssignAny(Value& to, const Value& from) { to = from; }

bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Fold(c);
    return out;
}

Type Type::Parse(std::string_view text) {
    Type t;
    // Strips a single suffix, and only when something precedes it: "Int[]" becomes an array of
    // Int, while a bare "[]" falls through to be taken as a class name.
    if (text.size() > 2 && text.substr(text.size() - 2) == "[]") {
        t.array = true;
        text.remove_suffix(2);
    }
    if (SameName(text, "Int")) t.base = Base::Int;
    else if (SameName(text, "Float")) t.base = Base::Float;
    else if (SameName(text, "Bool")) t.base = Base::Bool;
    else if (SameName(text, "String")) t.base = Base::String;
    else if (text.empty() || SameName(text, "None")) t.base = Base::None;
    else {
        // Any other word becomes a class name, spelled as given; whether such a class exists is
        // not checked here.
        t.base = Base::Object;
        t.className = std::string(text);
    }
    return t;
}

std::string Type::Text() const {
    std::string out;
    switch (base) {
    case Base::None: out = "None"; break;
    case Base::Int: out = "Int"; break;
    case Base::Float: out = "Float"; break;
    case Base::Bool: out = "Bool"; break;
    case Base::String: out = "String"; break;
    case Base::Object: out = className; break;
    }
    return array ? out + "[]" : out;
}

Value DefaultOf(const Type& type) {
    // An array variable starts as None, not as an array of length zero.
    if (type.array) return {};
    switch (type.base) {
    case Type::Base::Int: return Value::Int(0);
    case Type::Base::Float: return Value::Float(0);
    case Type::Base::Bool: return Value::Bool(false);
    case Type::Base::String: return Value::String({});
    default: return {};
    }
}

bool Truth(const Value& v) {
    switch (v.kind) {
    case Value::Kind::None: return false;
    case Value::Kind::Int: return v.i != 0;
    case Value::Kind::Float: return v.f != 0.0f;
    case Value::Kind::Bool: return v.b;
    case Value::Kind::String: return !v.s.empty();
    case Value::Kind::Object: return v.object != nullptr;
    case Value::Kind::Array: return v.array && !v.array->items.empty();
    }
    return false;
}

std::string Text(const Value& v) {
    switch (v.kind) {
    case Value::Kind::None: return "None";
    case Value::Kind::Int: return std::to_string(v.i);
    case Value::Kind::Float: {
        char buffer[64];
        // The largest float needs 39 digits before the point, which the buffer holds with room for
        // decimals; snprintf would cut a longer text rather than overrun.
        std::snprintf(buffer, sizeof buffer, "%.*f", kFloatDecimals, static_cast<double>(v.f));
        return buffer;
    }
    case Value::Kind::Bool: return v.b ? "True" : "False";
    case Value::Kind::String: return v.s;
    case Value::Kind::Object: return Machine::Describe(v.object);
    case Value::Kind::Array: {
        std::string out = "[";
        // Relies on an Array value holding a non-null pointer, as Value::Of ensures by yielding
        // None for a null one.
        for (std::size_t i = 0; i < v.array->items.size(); ++i) {
            if (i) out += ", ";
            out += Text(v.array->items[i]);
        }
        return out + "]";
    }
    }
    return {};
}

bool IsA(const Instance* object, std::string_view className) {
    if (!object) return false;
    for (const Class* c = object->cls; c; c = c->parent)
        if (SameName(c->name, className)) return true;
    return false;
}

// The outcome depends on the target first, then on the kind held. None cast to Int is refused and
// gives 0 with `ok` false, while None cast to String succeeds as "None".
Value Cast(const Value& v, const Type& to, bool* ok) {
    if (ok) *ok = true;
    auto refuse = [&] {
        if (ok) *ok = false;
        return DefaultOf(to);
    };
    if (to.array) {
        if (v.kind == Value::Kind::None) return {};
        if (v.kind == Value::Kind::Array) {
            const Type& e = v.array->element;
            if (e.base == to.base && (e.base != Type::Base::Object || SameName(e.className, to.className))) return v;
            // Element classes are not compared here. The result shares the same array and keeps
            // its original element type, so writes through either value are seen by both.
            if (e.base == Type::Base::Object && to.base == Type::Base::Object) return v;  // object arrays of related scripts
        }
        return refuse();
    }
    switch (to.base) {
    case Type::Base::None: return v;
    case Type::Base::Bool: return Value::Bool(Truth(v));
    case Type::Base::String: return Value::String(Text(v));
    case Type::Base::Int:
        switch (v.kind) {
        case Value::Kind::Int: return v;
        case Value::Kind::Float: return Value::Int(FloatToInt(v.f));
        case Value::Kind::Bool: return Value::Int(v.b ? 1 : 0);
        case Value::Kind::String: return Value::Int(TextToInt(v.s));
        default: return refuse();
        }
    case Type::Base::Float:
        switch (v.kind) {
        case Value::Kind::Int: return Value::Float(static_cast<float>(v.i));
        case Value::Kind::Float: return v;
        case Value::Kind::Bool: return Value::Float(v.b ? 1.0f : 0.0f);
        case Value::Kind::String: {
            const char* begin = v.s.c_str();
            char* end = nullptr;
            // Parsing stops at the first character that cannot continue a number, so "1.5x" gives
            // 1.5; `end` still at `begin` means nothing was read.
            const double d = std::strtod(begin, &end);
            return Value::Float(end == begin ? 0.0f : static_cast<float>(d));
        }
        default: return refuse();
        }
    case Type::Base::Object:
        if (v.kind == Value::Kind::None) return {};
        if (v.kind != Value::Kind::Object) return refuse();
        // A failed downcast gives None but leaves `ok` true, which sets it apart from a conversion
        // that is refused.
        return IsA(v.object, to.className) ? v : Value{};
    }
    return refuse();
}

bool Equal(const Value& a, const Value& b) {
    using K = Value::Kind;
    // Must come before the string test, or None would turn into the text "None" and equal a string
    // with those letters.
    if (a.kind == K::None || b.kind == K::None) return a.kind == b.kind;
    // One string is enough to compare both sides as text, so Int 5 equals "5" and True equals
    // "true".
    if (a.kind == K::String || b.kind == K::String) return CompareText(Text(a), Text(b)) == 0;
    if (a.kind == K::Float || b.kind == K::Float) {
        // A Float against a non-number falls through: with a Bool it reaches the truth test below,
        // with an object or array it ends as unequal.
        if ((a.kind == K::Int || a.kind == K::Float) && (b.kind == K::Int || b.kind == K::Float))
            return (a.kind == K::Float ? a.f : static_cast<float>(a.i)) == (b.kind == K::Float ? b.f : static_cast<float>(b.i));
    }
    if (a.kind == K::Int && b.kind == K::Int) return a.i == b.i;
    if (a.kind == K::Bool || b.kind == K::Bool) return Truth(a) == Truth(b);
    if (a.kind == K::Object && b.kind == K::Object) return a.object == b.object;
    if (a.kind == K::Array && b.kind == K::Array) return a.array == b.array;
    return false;
}

int Compare(const Value& a, const Value& b) {
    using K = Value::Kind;
    auto numeric = [](const Value& v) { return v.kind == K::Int || v.kind == K::Float; };
    // Int pairs are compared before any float conversion, which would make 16777217 and 16777216
    // equal.
    if (a.kind == K::Int && b.kind == K::Int) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    if (numeric(a) && numeric(b)) {
        const float x = a.kind == K::Float ? a.f : static_cast<float>(a.i);
        const float y = b.kind == K::Float ? b.f : static_cast<float>(b.i);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.kind == K::String || b.kind == K::String) return CompareText(Text(a), Text(b));
    // Only truth counts here, so None against Int 3 gives -1, and two different objects give 0
    // although Equal tells them apart.
    const bool x = Truth(a), y = Truth(b);
    return x == y ? 0 : (x ? 1 : -1);
}

}  // namespace vm
