// Text utilities over the host's text: a hexadecimal parser and a cutter of decimals.
#include "functions/strings.h"

#include <array>
#include <cstddef>
#include <cstdint>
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

namespace {

// A cut of fewer characters than this is copied on the stack; a longer one
// (no number written as text is that long, and a text can be longer than any
// stack) into pages of the system's own.
constexpr std::size_t kStackCut = 256;

// The characters that end the scan for the point: the point and the terminator.
constexpr auto kEndsScan = [] {
    std::array<bool, 256> ends{};
    ends['.'] = true;
    ends['\0'] = true;
    return ends;
}();

void CopyWord(char* to, const char* from) {
    std::uint32_t word;
    std::memcpy(&word, from, sizeof word);
    std::memcpy(to, &word, sizeof word);
}

// Pages the system refuses leave the text uncut.
[[gnu::cold, gnu::noinline]] StringCache::Ref CutInPages(const char* text, std::size_t length) {
    char* copy = static_cast<char*>(PlatformPagesTake(length + 1));
    if (!copy) return StringCache::Ref(text);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    const StringCache::Ref result(copy);
    PlatformPagesGive(copy, length + 1);
    return result;
}

}  // namespace

// The text is read in place: scanned for the point, then for its end only as
// far as the decimals asked for and one character more. The cut is then
// copied with a terminator after it.
StringCache::Ref StringDecimals(StaticFunctionTag*, StringCache::Ref text, std::uint32_t decimals) {
    const char* s = text.c_str();
    const char* point = s;
    while (!kEndsScan[static_cast<unsigned char>(*point)]) ++point;
    if (*point == '\0') return StringCache::Ref(s);
    const char* end = point;  // the first character cut off
    if (decimals == 0) {
        if (point == s) return StringCache::Ref(s);
    } else {
        end = point + 1;
        for (std::uint32_t left = decimals; left != 0 && *end != '\0'; --left) ++end;
        if (*end == '\0') return StringCache::Ref(s);
    }
    const std::size_t cut = static_cast<std::size_t>(end - s);
    if (cut >= kStackCut) return CutInPages(s, cut);
    // The text goes on for a character past the cut, then its terminator at
    // the latest: the cut's characters and the two after it can be read. A cut
    // of a word or more is copied a word at a time, the last word ending at
    // the cut (over part of the one before it); a shorter one as the first
    // three characters. The terminator then replaces what came past the cut.
    // (A cut is a few words: copied here rather than by a call of the C
    // runtime's memcpy.)
    char kept[kStackCut];
    if (cut < sizeof(std::uint32_t)) {
        kept[0] = s[0];
        kept[1] = s[1];
        kept[2] = s[2];
    } else {
        const std::size_t last = cut - sizeof(std::uint32_t);
        for (std::size_t at = 0; at < last; at += sizeof(std::uint32_t)) CopyWord(kept + at, s + at);
        CopyWord(kept + last, s + last);
    }
    kept[cut] = '\0';
    return StringCache::Ref(kept);
}

// Reads like "%x" (blanks, a sign, a 0x prefix, digits of either case) but
// keeps the low 32 bits of a longer number instead of saturating, as scripts
// expect. A text without a digit reads as 0. The text's terminator ends every
// scan, so the host's text is read in place.
std::uint32_t HexString2Int(StaticFunctionTag*, StringCache::Ref text) {
    const char* s = text.c_str();
    while (IsBlank(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0) s += 2;
    std::uint32_t value = 0;
    for (int digit; (digit = HexDigit(*s)) >= 0; ++s) value = (value << 4) | static_cast<std::uint32_t>(digit);
    return negative ? 0u - value : value;
}
