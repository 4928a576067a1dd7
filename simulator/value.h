#pragma once
// One field's content or one call's result as a script would see it, and its
// text. Floats are held and compared as their bits: -0.0 is not 0.0, and a
// NaN equals the same NaN.

#include <cstdint>
#include <string>

namespace simulator {

struct Value {
    enum class Kind { kInt, kFloat, kForm, kFlag };
    Kind kind = Kind::kInt;
    std::int64_t integer = 0;    // kInt; kFlag: 0 or 1
    std::uint32_t bits = 0;      // kFloat
    const void* form = nullptr;  // kForm, null for None

    static Value Int(std::int64_t v) { return {Kind::kInt, v, 0, nullptr}; }
    static Value Float(float v);
    static Value FloatBits(std::uint32_t bits) { return {Kind::kFloat, 0, bits, nullptr}; }
    static Value Form(const void* form) { return {Kind::kForm, 0, 0, form}; }
    static Value Flag(bool on) { return {Kind::kFlag, on ? 1 : 0, 0, nullptr}; }
    float Number() const;
    bool operator==(const Value&) const = default;
};

// A float as text, the same in text and JSON output and read back the same
// by every Float argument and expectation: the shortest decimal that reads
// back as the same float, with ".0" on whole numbers ("-0.0" too); "inf",
// "-inf"; "nan" for the quiet NaN 0x7FC00000, any other NaN as
// "nan:0x7FC00001" with its bits.
std::string FloatText(std::uint32_t bits);

// The bits of "nan", "-nan", "inf", "+inf", "-inf" and "nan:0x........"
// (which must be a NaN); false for any other text.
bool ParseSpecialFloat(const std::string& text, std::uint32_t* bits);

}  // namespace simulator
