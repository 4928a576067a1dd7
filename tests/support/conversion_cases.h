#pragma once
// The conversions of argument cells to Int and Float parameters, as one
// table: the unit test reads each cell directly (foundation_unit), the
// dispatch test passes it to a function of the built plugin, whose compiler
// does the conversions (foundation).

#include <cstdint>
#include <limits>
#include <vector>

#include "testhost/fixture.h"

namespace conversion {

// How a case's cell is made: as written, or by the host (the text's String
// cell, the cell of a new form's object, an array cell).
enum class Made { kAsWritten, kString, kObject, kObjectArray, kIntArray, kFloatArray };

struct Case {
    const char* name;
    ScriptValue cell;  // used as written; for a made cell the type word alone tells nothing
    Made made;
    const char* text;  // for a String cell
    std::uint32_t want;  // the Int read, or the Float's bits
};

// The cell of a case, holding its own counts: the caller releases it.
inline ScriptValue MakeCell(testhost::Host& host, const Case& c) {
    switch (c.made) {
        case Made::kAsWritten: return c.cell;
        case Made::kString: return host.StringCell(c.text);
        case Made::kObject: return host.ObjectCell(host.NewForm(testhost::form_code::kLight, testhost::light_at::kSize));
        case Made::kObjectArray:
            return host.SpellArrayCell({host.NewForm(testhost::form_code::kSpell, testhost::spell_at::kSize)});
        case Made::kIntArray: return host.ArrayCell(testhost::type_code::kIntArray, {testhost::Host::IntCell(1)});
        case Made::kFloatArray: return host.FloatArrayCell({1.0f});
    }
    return c.cell;
}

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline ScriptValue F(float v) { return testhost::Host::FloatCell(v); }
inline ScriptValue I(std::uint32_t v) { return testhost::Host::IntCell(v); }
inline ScriptValue B(std::uint32_t payload) { return {testhost::type_code::kBool, payload}; }
inline ScriptValue Raw(std::uint32_t type, std::uint32_t payload) { return {type, payload}; }

// Cells read as an Int: a Float truncated toward zero to its low 32 bits
// (0 when it has none), a Bool's first byte, 0 for every other kind.
inline const std::vector<Case>& IntCases() {
    static const std::vector<Case> cases = {
        {"Int", I(7), Made::kAsWritten, nullptr, 7},
        {"Int -1", I(0xFFFFFFFF), Made::kAsWritten, nullptr, 0xFFFFFFFF},
        {"Int -2", I(0xFFFFFFFE), Made::kAsWritten, nullptr, 0xFFFFFFFE},
        {"Float -1.0 wraps", F(-1.0f), Made::kAsWritten, nullptr, 0xFFFFFFFF},
        {"Float 3.99 truncates", F(3.99f), Made::kAsWritten, nullptr, 3},
        {"Float -3.99 truncates toward zero", F(-3.99f), Made::kAsWritten, nullptr, 0xFFFFFFFD},
        {"Float -0.5", F(-0.5f), Made::kAsWritten, nullptr, 0},
        {"Float 2^31", F(2147483648.0f), Made::kAsWritten, nullptr, 0x80000000},
        {"Float 1.5 * 2^32 keeps the low word", F(6442450944.0f), Made::kAsWritten, nullptr, 0x80000000},
        {"Float 2^32", F(4294967296.0f), Made::kAsWritten, nullptr, 0},
        {"Float 2^32 + 512 wraps", F(4294967808.0f), Made::kAsWritten, nullptr, 512},
        {"Float below -2^31", F(-2147483904.0f), Made::kAsWritten, nullptr, 0x7FFFFF00},
        {"Float 2^63", F(9223372036854775808.0f), Made::kAsWritten, nullptr, 0},
        {"Float -2^63", F(-9223372036854775808.0f), Made::kAsWritten, nullptr, 0},
        {"Float NaN", F(kNaN), Made::kAsWritten, nullptr, 0},
        {"Float +inf", F(kInf), Made::kAsWritten, nullptr, 0},
        {"Float -inf", F(-kInf), Made::kAsWritten, nullptr, 0},
        {"Bool true", B(1), Made::kAsWritten, nullptr, 1},
        {"Bool reads its first byte", B(0xFFFFFF00), Made::kAsWritten, nullptr, 0},
        {"Bool with high garbage", B(0x0201), Made::kAsWritten, nullptr, 1},
        {"Bool's first byte 2", B(0x0302), Made::kAsWritten, nullptr, 2},
        {"None", Raw(testhost::type_code::kNone, 0), Made::kAsWritten, nullptr, 0},
        {"None with a payload", Raw(testhost::type_code::kNone, 5), Made::kAsWritten, nullptr, 0},
        {"String", {}, Made::kString, "12", 0},
        {"object", {}, Made::kObject, nullptr, 0},
        {"object array", {}, Made::kObjectArray, nullptr, 0},
        {"Int array", {}, Made::kIntArray, nullptr, 0},
        {"unused code 6", Raw(6, 9), Made::kAsWritten, nullptr, 0},
    };
    return cases;
}

inline std::uint32_t Bits(float v) { return testhost::Bits(v); }

// Cells read as a Float: an Int converted as signed and rounded to even, a
// Float's bits kept, a Bool's first byte, 0.0 for every other kind.
inline const std::vector<Case>& FloatCases() {
    static const std::vector<Case> cases = {
        {"Int 7", I(7), Made::kAsWritten, nullptr, Bits(7.0f)},
        {"Int -1 is signed", I(0xFFFFFFFF), Made::kAsWritten, nullptr, Bits(-1.0f)},
        {"Int 16777217 rounds to even", I(16777217), Made::kAsWritten, nullptr, Bits(16777216.0f)},
        {"Int 16777219 rounds to even", I(16777219), Made::kAsWritten, nullptr, Bits(16777220.0f)},
        {"Int most negative", I(0x80000000), Made::kAsWritten, nullptr, Bits(-2147483648.0f)},
        {"Int 8388609 is exact", I(8388609), Made::kAsWritten, nullptr, Bits(8388609.0f)},
        {"Int -16777215 is exact", I(static_cast<std::uint32_t>(-16777215)), Made::kAsWritten, nullptr, Bits(-16777215.0f)},
        // 2^25 + 5: two bits dropped, their 1 below the half rounds down
        {"Int 33554437 rounds down", I(33554437), Made::kAsWritten, nullptr, Bits(33554436.0f)},
        {"Int -33554437 rounds down", I(static_cast<std::uint32_t>(-33554437)), Made::kAsWritten, nullptr, Bits(-33554436.0f)},
        {"Int 33554439 rounds up", I(33554439), Made::kAsWritten, nullptr, Bits(33554440.0f)},
        {"Float keeps its bits", F(2.5f), Made::kAsWritten, nullptr, Bits(2.5f)},
        {"Float -0.0 keeps its sign", F(-0.0f), Made::kAsWritten, nullptr, 0x80000000},
        {"Float NaN keeps its payload", Raw(testhost::type_code::kFloat, 0x7FC00123), Made::kAsWritten, nullptr, 0x7FC00123},
        {"Bool true", B(1), Made::kAsWritten, nullptr, Bits(1.0f)},
        {"Bool reads its first byte", B(0x0100), Made::kAsWritten, nullptr, 0},
        {"None", Raw(testhost::type_code::kNone, 0), Made::kAsWritten, nullptr, 0},
        {"None with a payload", Raw(testhost::type_code::kNone, 7), Made::kAsWritten, nullptr, 0},
        {"String", {}, Made::kString, "2.5", 0},
        {"object", {}, Made::kObject, nullptr, 0},
        {"Float array", {}, Made::kFloatArray, nullptr, 0},
    };
    return cases;
}

}  // namespace conversion
