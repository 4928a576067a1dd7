#pragma once
// Text utilities: a hexadecimal parser and a cutter of decimals (defined here, so
// its dispatch can take it in).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/function_types.h"
#include "script/native_function.h"

UInt32 HexString2Int(StaticFunctionTag*, StringCache::Ref text);

namespace text_cut {
// A cut of fewer characters than this is made on the stack; a longer one (no
// number written as text is that long) in pages of the system's own.
constexpr std::size_t kStackCut = 256;

// Four characters at once. The empty asm keeps the copy a loop of word moves
// rather than a call of the C library's memcpy.
inline void CopyWord(char* to, const char* from) {
    std::uint32_t word;
    std::memcpy(&word, from, 4);
    asm("" : "+r"(word));
    std::memcpy(to, &word, 4);
}

// Two characters at once, as a word of their own (not taken from a load made
// for another purpose).
inline void CopyPair(char* to, const char* from) {
    std::uint16_t pair;
    std::memcpy(&pair, from, 2);
    asm("" : "+r"(pair));
    std::memcpy(to, &pair, 2);
}

// The characters that end the scan for the point: the point and the terminator.
constexpr auto kEndsScan = [] {
    std::array<bool, 256> ends{};
    ends['.'] = true;
    ends['\0'] = true;
    return ends;
}();

// The cut of a text too long for the stack (functions/strings.cpp).
StringCache::Ref CutLongText(const char* s, UInt32 decimals);
}  // namespace text_cut

// Keeps the text up to its first "." (decimals 0) or that "." and at most
// `decimals` characters after it; nothing is rounded. The text is scanned in
// place for the point and then, only as far as the decimals kept, for its
// end; an uncut text is handed back to the host as it is, a cut one is copied
// on the stack (or, too long for it, into pages of the system's own).
[[gnu::always_inline]] inline StringCache::Ref StringDecimals(StaticFunctionTag*, StringCache::Ref text, UInt32 decimals) {
    using namespace text_cut;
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
        // them, is kept whole. The decimals are looked at from the first on,
        // counted by an index that rises to 0 at the character after them,
        // which is looked at last. (The addresses are reckoned as numbers:
        // with decimals near 2^32 the end address wraps below the point, and
        // the text's end comes first; a cut too long for the stack goes to
        // the long cut below.)
        end += decimals + 1;
        for (std::uintptr_t i = 0 - std::uintptr_t{decimals}; i != 0; ++i) {
            if (*reinterpret_cast<const unsigned char*>(end + i) == '\0') return StringCache::Ref(s);
        }
        if (*reinterpret_cast<const unsigned char*>(end) == '\0') return StringCache::Ref(s);
    }
    const std::size_t cut = end - reinterpret_cast<std::uintptr_t>(s);
    if (cut >= kStackCut) [[unlikely]] return CutLongText(s, decimals);
    // The text goes on for at least one character past the cut, and its
    // terminator may come right after that, so the cut's own characters and
    // the two after it can be read. A cut of four or more is copied a word at
    // a time, its last word ending at the cut (it may overlap the one before);
    // a shorter one as its first three characters, in two overlapping pairs.
    // The terminator then replaces what came past the cut.
    char kept[kStackCut];
    if (cut >= 4) {
        // (The empty asm keeps the count a plain loop counter.)
        const std::size_t last = cut - 4;
        for (std::size_t at = 0; at < last; at += 4) {
            CopyWord(kept + at, s + at);
            asm("" : "+r"(at));
        }
        CopyWord(kept + last, s + last);
    } else {
        CopyPair(kept, s);
        CopyPair(kept + 1, s + 1);
    }
    kept[cut] = '\0';
    return StringCache::Ref(kept);
}

// Its dispatch takes the cut in: it is short and the per-call cost is mostly
// the call itself.
template <>
inline constexpr bool kDispatchTakesIn<&StringDecimals> = true;
