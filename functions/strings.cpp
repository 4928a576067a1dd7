// Text utilities over the host's text: a hexadecimal parser and a cutter of decimals.
#include "functions/strings.h"

#include <cstring>

#include "platform/pages.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// The cut of a text too long for the stack, found with the C library and
// copied into pages of the system's own (no number written as text is that
// long, and a text can be longer than any stack). Pages the system refuses
// leave the text uncut.
[[gnu::cold, gnu::noinline]] StringCache::Ref text_cut::CutLongText(const char* s, UInt32 decimals) {
    const char* point = std::strchr(s, '.');
    if (!point) return StringCache::Ref(s);
    const std::size_t at = static_cast<std::size_t>(point - s);
    // A cut of length 0, or one at or past the end, keeps the whole text.
    if (decimals == 0 ? at == 0 : decimals >= std::strlen(point + 1)) return StringCache::Ref(s);
    const std::size_t cut = decimals == 0 ? at : at + 1 + decimals;
    char* copy = static_cast<char*>(PlatformPagesTake(cut + 1));
    if (!copy) return StringCache::Ref(s);
    std::memcpy(copy, s, cut);
    copy[cut] = '\0';
    const StringCache::Ref result(copy);
    PlatformPagesGive(copy, cut + 1);
    return result;
}

// Reads like "%x" (blanks, a sign, a 0x prefix, digits of either case) but
// keeps the low 32 bits of a longer number instead of saturating, as scripts
// expect. A text without a digit reads as 0. The text's terminator ends every
// scan, so the host's text is read in place.
UInt32 HexString2Int(StaticFunctionTag*, StringCache::Ref text) {
    const char* s = text.c_str();
    while (IsBlank(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0) s += 2;
    UInt32 value = 0;
    for (int digit; (digit = HexDigit(*s)) >= 0; ++s) value = (value << 4) | static_cast<UInt32>(digit);
    return negative ? 0u - value : value;
}
