// Where the random choices come from: a seeded stream for the property test,
// the fuzzer's bytes for the fuzzer; and the numbers read from the
// environment that pick a run.

#include <cstdlib>

#include "tests/support/surface/surface.h"

namespace hardening {

std::uint32_t SeededChoices::Word() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
}

std::uint32_t ByteChoices::Take(unsigned bytes) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(at_ < size_ ? data_[at_++] : 0) << (8 * i);
    return v;
}

std::uint32_t ByteChoices::Below(std::uint32_t n) {
    if (n <= 1) return 0;
    const unsigned bytes = n <= 0x100 ? 1 : n <= 0x10000 ? 2 : 4;
    return Take(bytes) % n;
}

std::uint64_t NumberFrom(const char* text, std::uint64_t fallback) {
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    return end && *end == '\0' ? v : fallback;
}

std::uint64_t WorldSeed(std::uint64_t base, std::uint64_t index) {
    SeededChoices mix(base ^ (index * 0xD1B54A32D192ED03ull));
    return (std::uint64_t{mix.Word()} << 32) | mix.Word();
}

}  // namespace hardening
