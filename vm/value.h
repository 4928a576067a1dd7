#pragma once
// The values a script holds and the language's conversions between them:
// casts, truth values, equality and ordering across types, text forms.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

class Class;
struct Instance;

// A declared type: a base kind, the class for objects, and whether it is an
// array of that element type (one level only in this language).
struct Type {
    enum class Base : std::uint8_t { None, Int, Float, Bool, String, Object };
    Base base = Base::None;
    bool array = false;
    std::string className;  // Object: the script name as written

    static Type Parse(std::string_view text);
    Type Element() const { Type t = *this; t.array = false; return t; }
    std::string Text() const;
};

struct Array;

struct Value {
    enum class Kind : std::uint8_t { None, Int, Float, Bool, String, Object, Array };
    Kind kind = Kind::None;
    union {
        std::int32_t i;
        float f;
        bool b;
        Instance* object;
    };
    std::string s;
    std::shared_ptr<vm::Array> array;

    Value() : i(0) {}
    static Value Int(std::int32_t v) { Value x; x.kind = Kind::Int; x.i = v; return x; }
    static Value Float(float v) { Value x; x.kind = Kind::Float; x.f = v; return x; }
    static Value Bool(bool v) { Value x; x.kind = Kind::Bool; x.b = v; return x; }
    static Value String(std::string v) { Value x; x.kind = Kind::String; x.s = std::move(v); return x; }
    static Value Object(Instance* o) {
        Value x;
        if (o) { x.kind = Kind::Object; x.object = o; }
        return x;
    }
    static Value Of(std::shared_ptr<vm::Array> a) {
        Value x;
        if (a) { x.kind = Kind::Array; x.array = std::move(a); }
        return x;
    }
    bool IsNone() const { return kind == Kind::None; }
    // Whether the value is wholly its kind and the union: the string and
    // the array are empty for every kind but String and Array.
    bool Plain() const { return kind != Kind::String && kind != Kind::Array; }
};

// Assignment that leaves the string and the array alone for an Int or a
// Float put where no string or array is, as on the call path's arguments
// and locals; any other goes to AssignAny.
void AssignAny(Value& to, const Value& from);
inline void Assign(Value& to, const Value& from) {
    if (from.kind == Value::Kind::Int && to.Plain()) {
        to.kind = Value::Kind::Int;
        to.i = from.i;
    } else if (from.kind == Value::Kind::Float && to.Plain()) {
        to.kind = Value::Kind::Float;
        to.f = from.f;
    } else {
        AssignAny(to, from);
    }
}

struct Array {
    Type element;
    std::vector<Value> items;
};

// The default value of a declared type: 0, 0.0, False, "" or None.
Value DefaultOf(const Type& type);

// The language's truth value (jmpt, jmpf, not, cast to Bool).
bool Truth(const Value& v);

// Text as strcat and a cast to String give it.
std::string Text(const Value& v);

// Converts to a declared type as `cast` does. Objects convert up the parent
// chain always and down only when the object is of the wanted script
// (else None); `ok` is false for a conversion the language has no rule for
// (the result is then the type's default).
Value Cast(const Value& v, const Type& to, bool* ok);

// Whether an object is of the named script or one of its children.
bool IsA(const Instance* object, std::string_view className);

// Equality across types: numbers by value, strings without regard to case,
// objects and arrays by identity, None only with None.
bool Equal(const Value& a, const Value& b);
// Ordering: -1, 0, 1; numbers by value, strings by case-folded text, other
// kinds by their truth values.
int Compare(const Value& a, const Value& b);

bool SameName(std::string_view a, std::string_view b);
std::string Lower(std::string_view text);

}  // namespace vm
