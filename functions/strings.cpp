#include "functions/strings.h"

#include <cstdint>
#include <string>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Reads like "%x" (blanks, a sign, a 0x prefix, digits of either case) but
// keeps the low 32 bits of a longer number instead of saturating, as scripts
// expect. A text without a digit reads as 0.
UInt32 HexString2Int(StaticFunctionTag*, StringCache::Ref text) {
    const std::string s = text.c_str();
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && HexDigit(s[i + 2]) >= 0) i += 2;
    UInt32 value = 0;
    for (; i < s.size() && HexDigit(s[i]) >= 0; ++i) value = (value << 4) | static_cast<UInt32>(HexDigit(s[i]));
    return negative ? 0u - value : value;
}

// Keeps the text up to its first "." (decimals 0) or that "." and at most
// `decimals` characters after it; nothing is rounded.
StringCache::Ref StringDecimals(StaticFunctionTag*, StringCache::Ref text, UInt32 decimals) {
    const std::string s = text.c_str();
    std::string kept = s;
    const std::size_t point = s.find('.');
    if (point != std::string::npos) {
        const std::uint64_t cut = decimals == 0 ? point : std::uint64_t{point} + 1 + decimals;
        if (cut != 0 && cut < s.size()) kept = s.substr(0, static_cast<std::size_t>(cut));
    }
    return StringCache::Ref(kept.c_str());
}
