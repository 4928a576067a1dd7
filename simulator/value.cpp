// Float values as bits, and their text.

#include "simulator/value.h"

#include <bit>
#include <charconv>
#include <cstdio>

namespace simulator {

namespace {

// An exponent of all ones means infinity when the mantissa is zero and a NaN otherwise. IsNaN
// ignores the sign, so 0xFFC00000 counts too.
constexpr std::uint32_t kQuietNaN = 0x7FC00000, kNegativeQuietNaN = 0xFFC00000, kInfinity = 0x7F800000,
                        kSign = 0x80000000, kExponent = 0x7F800000, kMantissa = 0x007FFFFF;

bool IsNaN(std::uint32_t bits) { return (bits & kExponent) == kExponent && (bits & kMantissa) != 0; }

}  // namespace

Value Value::Float(float v) { return FloatBits(std::bit_cast<std::uint32_t>(v)); }

float Value::Number() const { return std::bit_cast<float>(bits); }

// NaNs and infinities are told apart by bits before to_chars, which would not carry a NaN's
// payload. Negative quiet NaN comes out as "nan:0xFFC00000", which ParseSpecialFloat reads back.
std::string FloatText(std::uint32_t bits) {
    if (IsNaN(bits)) {
        if (bits == kQuietNaN) return "nan";
        char text[24];
        std::snprintf(text, sizeof text, "nan:0x%08X", static_cast<unsigned>(bits));
        return text;
    }
    if (bits == kInfinity) return "inf";
    if (bits == (kInfinity | kSign)) return "-inf";
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, std::bit_cast<float>(bits));
    std::string s(text, r.ptr);
    // to_chars gives "1" for 1.0, which becomes "1.0"; "1e+20" already looks like a float and
    // stays.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

bool ParseSpecialFloat(const std::string& text, std::uint32_t* bits) {
    if (text == "nan") *bits = kQuietNaN;
    else if (text == "-nan") *bits = kNegativeQuietNaN;
    else if (text == "inf" || text == "+inf") *bits = kInfinity;
    else if (text == "-inf") *bits = kInfinity | kSign;
    else if (text.size() == 14 && text.compare(0, 6, "nan:0x") == 0) {
        std::uint32_t v = 0;
        const auto r = std::from_chars(text.data() + 6, text.data() + text.size(), v, 16);
        // All eight characters must be hex digits, and "nan:0x7F800000" is refused because those
        // bits are infinity. *bits is untouched on failure.
        if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || !IsNaN(v)) return false;
        *bits = v;
    } else {
        return false;
    }
    return true;
}

}  // namespace simulator
