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

// Four characters at once. The empty asm keeps the copy a loop of word moves
// rather than a call of the C library's memcpy.
inline void CopyWord(char* to, const char* from) {
    std::uint32_t word;
    std::memcpy(&word, from, 4);
    asm("" : "+r"(word));
    std::memcpy(to, &word, 4);
}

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
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (!kEndsScan[*p]) ++p;
    // Without a point the whole text is kept.
    if (*p == '\0') return StringCache::Ref(s);
    std::uintptr_t end = reinterpret_cast<std::uintptr_t>(p);
    if (decimals == 0) {
        // A leading point with no decimals is a cut of length 0: the whole text.
        if (p == reinterpret_cast<const unsigned char*>(s)) return StringCache::Ref(s);
    } else {
        // A text that ends within the decimals asked for, or right after
        // them, is kept whole. (With decimals near 2^32 the end address
        // wraps below the point, and the text's end comes first; a cut too
        // long for the stack goes to the long cut below.)
        end += decimals + 1;
        for (const unsigned char* q = p + 1;; ++q) {
            if (*q == '\0') return StringCache::Ref(s);
            if (reinterpret_cast<std::uintptr_t>(q) == end) break;
        }
    }
    const std::size_t cut = end - reinterpret_cast<std::uintptr_t>(s);
    if (cut >= kStackCut) [[unlikely]] return CutLongText(s, decimals);
    // The text goes on for at least one character past the cut, and its
    // terminator after that, so a word that starts at least two characters
    // before the cut stays inside it; a last single character is copied alone.
    // The terminator then replaces what came past the cut.
    char kept[kStackCut + 4];
    // (The empty asm keeps the count a plain loop counter.)
    const std::size_t wordsBelow = cut - 1;
    std::size_t at = 0;
    while (at < wordsBelow) {
        CopyWord(kept + at, s + at);
        at += 4;
        asm("" : "+r"(at));
    }
    if (at < cut) kept[at] = s[at];
    kept[cut] = '\0';
    return StringCache::Ref(kept);
}
