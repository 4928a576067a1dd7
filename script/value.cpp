// The out-of-line pieces of the value conversions: a wide truncation and a
// Ref made from a text.
#include "script/value.h"

UInt32 TruncateWideToLow32(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(value > -kLimit && value < kLimit)) return 0;
    return static_cast<UInt32>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}
