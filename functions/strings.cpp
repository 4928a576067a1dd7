// Text utilities over the host's text: a hexadecimal parser and a cutter of decimals.
#include "functions/strings.h"

#include <array>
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

// A cut of fewer characters than this is made on the stack; a longer one (no
// number written as text is that long) takes a block of the C runtime's heap.
constexpr std::size_t kStackCut = 256;

// The characters that end the scan for the point: the point and the terminator.
constexpr auto kEndsScan = [] {
    std::array<bool, 256> ends{};
    ends['.'] = true;
    ends['\0'] = true;
    return ends;
}();

// The cut of a text too long for the stack, found with the C library and
// copied into a block of the C runtime's heap. A block the heap refuses leaves
// the text uncut.
[[gnu::cold, gnu::noinline]] StringCache::Ref CutLongText(const char* s, UInt32 decimals) {
    const char* point = std::strchr(s, '.');
    if (!point) return StringCache::Ref(s);
    const std::size_t at = static_cast<std::size_t>(point - s);
    // A cut of length 0, or one at or past the end, keeps the whole text.
    if (decimals == 0 ? at == 0 : decimals >= std::strlen(point + 1)) return StringCache::Ref(s);
    const std::size_t cut = decimals == 0 ? at : at + 1 + decimals;
    char* copy = static_cast<char*>(std::malloc(cut + 1));
    if (!copy) return StringCache::Ref(s);
    std::memcpy(copy, s, cut);
    copy[cut] = '\0';
    const StringCache::Ref result(copy);
    std::free(copy);
    return result;
}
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
// `decimals` characters after it; nothing is rounded. The text is scanned in
// place for the point and then, only as far as the decimals kept, for its
// end; an uncut text is handed back to the host as it is, a cut one is copied
// on the stack.
StringCache::Ref StringDecimals(StaticFunctionTag*, StringCache::Ref text, UInt32 decimals) {
    const char* s = text.c_str();
    // A cut this long does not fit the stack whatever the text.
    if (decimals >= kStackCut) return CutLongText(s, decimals);
    const char* p = s;
    while (!kEndsScan[static_cast<unsigned char>(*p)]) ++p;
    // Without a point the whole text is kept.
    if (*p == '\0') return StringCache::Ref(s);
    const char* end = p;
    if (decimals == 0) {
        // A leading point with no decimals is a cut of length 0: the whole text.
        if (p == s) return StringCache::Ref(s);
    } else {
        // A text that ends within the decimals asked for, or right after
        // them, is kept whole.
        for (const char* last = p + decimals + 1; end != last;) {
            if (*++end == '\0') return StringCache::Ref(s);
        }
    }
    const std::size_t cut = static_cast<std::size_t>(end - s);
    if (cut >= kStackCut) return CutLongText(s, decimals);
    char kept[kStackCut];
    std::size_t i = 0;
    for (; i + 4 <= cut; i += 4) std::memcpy(kept + i, s + i, 4);
    if (cut & 2) {
        std::memcpy(kept + i, s + i, 2);
        i += 2;
    }
    if (cut & 1) kept[i] = s[i];
    kept[cut] = '\0';
    return StringCache::Ref(kept);
}
