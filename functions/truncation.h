#pragma once
// Truncation of a double to an integer word, as the game's own arithmetic
// does it.

#include <cstdint>

// Truncation toward zero through a signed 64-bit integer, keeping the low 32
// bits; a NaN, an infinity or a magnitude of 2^63 or more gives 0 (the low
// word of the integer-indefinite pattern the hardware produces). Within the
// signed 32-bit range SSE2's truncation gives the same word; only a wider
// value goes through the x87 64-bit conversion, out of line.
[[gnu::cold]] std::uint32_t TruncateWideToLow32(double value);
inline std::uint32_t TruncateToLow32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
    }
    return TruncateWideToLow32(value);
}
