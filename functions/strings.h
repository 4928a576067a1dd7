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

// The cut of a text too long for the stack (functions/strings.cpp).
StringCache::Ref CutLongText(const char* s, UInt32 decimals);
}  // namespace text_cut

// Keeps the text up to its first "." (decimals 0) or that "." and at most
// `decimals` characters after it; nothing is rounded. The text is scanned in
// place for the point and then, only as far as the decimals kept, for its
// end; an uncut text is handed back to the host as it is, a cut one is copied
// on the stack.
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

// Its dispatch takes the cut in: it is short and the per-call cost is mostly
// the call itself.
template <>
inline constexpr bool kDispatchTakesIn<&StringDecimals> = true;
