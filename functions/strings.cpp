// Text utilities over the host's text: a hexadecimal parser and a cutter of decimals.
#include "functions/strings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A cut up to this many characters is copied on the stack; a longer one (no
// number written as text is that long) takes a block of the C runtime's heap.
constexpr std::size_t kStackCut = 1024;
}  // namespace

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

// Keeps the text up to its first "." (decimals 0) or that "." and at most
// `decimals` characters after it; nothing is rounded. An uncut text is handed
// back to the host as it is; a cut one is copied with its terminator.
StringCache::Ref StringDecimals(StaticFunctionTag*, StringCache::Ref text, UInt32 decimals) {
    const char* s = text.c_str();
    const char* point = std::strchr(s, '.');
    // Without a point, or with a cut length of 0 (a leading point and no
    // decimals), the whole text is kept.
    if (!point || (point == s && decimals == 0)) return StringCache::Ref(s);
    std::size_t cut = static_cast<std::size_t>(point - s);
    if (decimals != 0) {
        // Only the decimals asked for are looked at: a text that ends within
        // them is kept whole.
        const char* kept = point + 1;
        for (UInt32 n = 0; n < decimals; ++n, ++kept) {
            if (*kept == '\0') return StringCache::Ref(s);
        }
        if (*kept == '\0') return StringCache::Ref(s);
        cut = static_cast<std::size_t>(kept - s);
    }
    char onStack[kStackCut + 1];
    char* copy = cut <= kStackCut ? onStack : static_cast<char*>(std::malloc(cut + 1));
    if (!copy) return StringCache::Ref(s);
    std::memcpy(copy, s, cut);
    copy[cut] = '\0';
    const StringCache::Ref result(copy);
    if (copy != onStack) std::free(copy);
    return result;
}
