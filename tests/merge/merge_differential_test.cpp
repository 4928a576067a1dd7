// MergeSpells against a reference copy of its arithmetic as first written (two
// cost powers per merged effect, the float-to-integer truncations through a
// signed 64-bit integer): random sources, effects, magic effects and factors,
// every merged entry, the magicka cost and the answer compared bit for bit
// (a NaN only as a NaN).
// The seed and the number of merges come from VELKO_MERGE_DIFF_SEED and
// VELKO_MERGE_DIFF_MERGES.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/fp_state.h"
#include "tests/merge/merge_fixture.h"

namespace {
using namespace merge_test;

// ---------------------------------------------------------------- the reference

namespace reference {
// The exponent is the float nearest to 1.1, about 1.10000002, widened to double. Writing 1.1 as a
// double would change the low bits of the powers. The result is rounded to float before it is used
// further.
constexpr float kCostExponent = 1.1f;
float CostPower(double x) { return static_cast<float>(std::pow(x, static_cast<double>(kCostExponent))); }

// Keeps the low 32 bits of the truncated value: -2.6 becomes -2 and then 0xFFFFFFFE, and
// 4294967297.0 becomes 1. Values outside the signed 64-bit range give 0, as the cast would be
// undefined for them. The negated test catches a NaN too, because its comparisons are false.
std::uint32_t TruncateToLow32(double value) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(value > -kLimit && value < kLimit)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

// An entry without a magic effect takes the extra factor. Otherwise code88 must be 1, and code78
// matters only when flag 0x2 is set: with the flag, 34 passes and 33 does not; without it, both
// pass.
bool AppliesExtraFactor(const MagicEffect* e) {
    if (!e) return true;
    if (e->code88 != 1) return false;
    if (!(e->flags38 & 0x2)) return true;
    return e->code78 == 0 || e->code78 == 4 || e->code78 == 5 || e->code78 == 34;
}

struct Merged {
    float magnitude;
    std::uint32_t duration;
    float cost;
    std::uint32_t rounded;
};

// Worked example with no flags and extra 1: magnitude 10 by 2 is 20, duration 30 by 1.5 is 45, and
// cost 5 with fc 1 becomes 1.5^1.1 * 2^1.1 * 5, about 16.74, which rounds to 17.
Merged MergeEffect(const Entry& s, const MagicEffect* effect, double fm, double fd, double fc, float extra) {
    const std::uint32_t flags = effect ? effect->flags08 : 0;
    Merged t{};
    double m = fm;
    t.magnitude = static_cast<float>(m * s.magnitude);
    // Only the factor used for the cost is reset; the stored magnitude keeps its product. The test
    // looks at the value already rounded to float, so a product too small for a float counts as
    // zero, and so does -0.0.
    if (t.magnitude == 0.0f || (flags & 0x400)) m = 1.0;
    double d = fd;
    // Fractions are cut off before the zero test: 7 by 0.5 gives 3, but 1 by 0.5 gives 0, and then
    // the duration no longer affects the cost.
    t.duration = TruncateToLow32(static_cast<double>(s.duration) * d);
    if (t.duration == 0 || (flags & 0x200)) d = 1.0;
    // The grouping matters for a bit-for-bit match: the products are formed in double, in this
    // order, and rounded to float once at the end. A negative factor makes its power a NaN, which
    // carries into the cost.
    t.cost = static_cast<float>(static_cast<double>(CostPower(d)) * (static_cast<double>(CostPower(m)) * s.cost) * fc);
    if (AppliesExtraFactor(effect) && t.magnitude != 0.0f && !(flags & 0x400)) {
        t.magnitude = static_cast<float>(static_cast<double>(t.magnitude) * extra);
        t.cost = static_cast<float>(static_cast<double>(t.cost) * extra);
    }
    // Adding a half and truncating rounds positive costs to the nearest integer, 2.5 to 3.
    // Negative ones move toward zero: -2.6 becomes -2.1, then -2, stored as 0xFFFFFFFE.
    t.rounded = TruncateToLow32(static_cast<double>(t.cost) + 0.5);
    return t;
}
}  // namespace reference

// ---------------------------------------------------------------- random merges

// Equal bits, or both not a number: which NaN a product of two NaNs gives
// (sign, payload) follows the operand order the compiler picked, so only
// numbers are compared bit for bit.
bool SameFloat(std::uint32_t got, float want) {
    if (std::isnan(want)) return std::isnan(std::bit_cast<float>(got));
    // Comparing bits tells 0.0 from -0.0, which a float comparison would treat as equal.
    return got == Bits(want);
}

// Base 0 lets the value be decimal, hexadecimal with 0x or octal with a leading 0. Text that is no
// number gives 0, not the fallback, which applies only when the variable is unset.
std::uint32_t FromEnvironment(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    return text ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) : fallback;
}

// All randomness comes from one generator, so a seed stands for a whole sequence of cases. Adding,
// removing or moving a draw changes every case after it, and a seed noted from an earlier failure
// no longer reproduces it.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : rng_(seed) {}
    // n must not be 0, as it is the divisor.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    bool Chance(std::uint32_t percent) { return Below(100) < percent; }

    // Values where the arithmetic has its edges, or any in a wide range.
    float Factor() {
        // The two large finite edges aim at the duration: 3 times 2^32 has only zeros in its low
        // 32 bits, and 1e19 takes any nonzero duration past 2^63. Both give a duration of 0.
        static const float kEdges[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1.5f, 2.0f, 3.0f, 0.25f, 1e-40f, 1e30f,
                                       -2.5f, 4294967296.0f, 1e19f, std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
        if (Chance(40)) return kEdges[Below(std::size(kEdges))];
        return Wide();
    }
    float Field() {
        // 1e-45f is the smallest positive float, which a factor of 0.25 rounds to zero, while
        // 3e38f doubled overflows to infinity.
        static const float kEdges[] = {0.0f, 10.0f, 5.0f, 2.5f, -2.6f, 0.5f, 1e-45f, 3e38f, -1e20f, 7.0f};
        if (Chance(30)) return kEdges[Below(std::size(kEdges))];
        return Wide();
    }
    std::uint32_t Duration() {
        static const std::uint32_t kEdges[] = {0, 1, 3, 7, 30, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
        if (Chance(40)) return kEdges[Below(std::size(kEdges))];
        return Chance(50) ? Below(1000) : static_cast<std::uint32_t>(rng_());
    }
    MagicEffect Effect() {
        static const std::uint32_t kCodes78[] = {0, 3, 4, 5, 33, 34, 35};
        MagicEffect e;
        // The shifted noise starts at bit 12, so it cannot set 0x200 or 0x400 and disturb their 30
        // percent odds.
        e.flags08 = (Chance(30) ? 0x200 : 0) | (Chance(30) ? 0x400 : 0) | (Chance(20) ? Below(0x10000) << 12 : 0);
        // 0xFD has every bit of the low byte except 0x2, to show that the neighbouring bits have
        // no influence.
        e.flags38 = Chance(50) ? 0x2 : (Chance(20) ? 0xFD : 0);
        // Codes 18 to 22 decide the expected answer of the merge, so they are drawn more often
        // than the even spread below 40 would give.
        e.code44 = Chance(15) ? 18 + Below(5) : Below(40);
        e.code78 = kCodes78[Below(std::size(kCodes78))];
        e.code88 = Chance(70) ? 1 : Below(3);
        return e;
    }

private:
    // A fraction below 1 scaled by 2^-30 to 2^49. The exponent is made signed before 30 is
    // subtracted, as an unsigned one would wrap instead of going negative.
    float Wide() {
        const float sign = Chance(20) ? -1.0f : 1.0f;
        return sign * std::ldexp(static_cast<float>(rng_() % 1000000) / 1000000.0f, static_cast<int>(Below(80)) - 30);
    }
    std::mt19937 rng_;
};

// entries and effects run in parallel: effects[k] belongs to entries[k]. The entry's own effect
// pointer is filled in only on the copy from which the record is built.
struct Source {
    std::vector<Entry> entries;
    std::vector<int> effects;  // index into the case's magic effects, -1: none
    float m, d, c;
};

TEST_F(MergeSpells, RandomMergesMatchTheReferenceArithmetic) {
    const std::uint32_t seed = FromEnvironment("VELKO_MERGE_DIFF_SEED", 13);
    const std::uint32_t merges = FromEnvironment("VELKO_MERGE_DIFF_MERGES", 3000);
    Draw draw(seed);
    std::uint64_t effectsCompared = 0;
    int failures = 0;
    // The limit is checked between merges, so one bad merge may still report more than ten
    // failures.
    for (std::uint32_t n = 0; n < merges && failures < 10; ++n) {
        std::vector<MagicEffect> magicEffects(1 + draw.Below(4));
        std::vector<std::uint8_t*> effectRecords;
        for (MagicEffect& e : magicEffects) {
            e = draw.Effect();
            effectRecords.push_back(Effect(e));
        }
        std::vector<Source> sources(1 + draw.Below(4));
        std::uint32_t total = 0;
        for (Source& s : sources) {
            // A count of 0 is possible for every source, so some merges have nothing to merge at
            // all.
            const std::uint32_t count = draw.Below(draw.Chance(10) ? 40 : 7);
            for (std::uint32_t k = 0; k < count; ++k) {
                s.entries.push_back({.magnitude = draw.Field(), .area = draw.Below(1000), .duration = draw.Duration(),
                                     .cost = draw.Field(), .carried = draw.Below(0x10000)});
                s.effects.push_back(draw.Chance(10) ? -1 : static_cast<int>(draw.Below(magicEffects.size())));
            }
            s.m = draw.Factor();
            s.d = draw.Factor();
            s.c = draw.Factor();
            total += count;
        }
        const float extra = draw.Factor();

        std::vector<const void*> spells;
        std::vector<float> m, d, c;
        for (Source& s : sources) {
            std::vector<std::uint8_t*> entries;
            for (std::size_t k = 0; k < s.entries.size(); ++k) {
                Entry e = s.entries[k];
                e.effect = s.effects[k] < 0 ? nullptr : effectRecords[s.effects[k]];
                entries.push_back(NewEntry(e));
            }
            spells.push_back(Spell(entries));
            m.push_back(s.m);
            d.push_back(s.d);
            c.push_back(s.c);
        }
        // Asks for 0 to 2 entries more than the sources hold, so the total is never larger than
        // the target.
        std::uint8_t* target = Target(total + draw.Below(3));
        const std::uint32_t answer = Merge(target, spells, m, d, c, extra);

        // The reference runs in the state the plugin fixes for its arithmetic.
        const FixedFloatingPoint fixedState;
        // p numbers the target's entries across all sources: if the first source has 3 entries,
        // the second starts at entry 3. The magicka sum wraps at 32 bits, which matters for
        // negative costs stored as large values.
        std::uint32_t p = 0, magicka = 0;
        bool plain = true;
        for (const Source& s : sources) {
            for (std::size_t k = 0; k < s.entries.size(); ++k, ++p) {
                const MagicEffect* e = s.effects[k] < 0 ? nullptr : &magicEffects[s.effects[k]];
                // A single effect with a code from 18 to 22, in any source, changes the answer
                // expected for the whole merge.
                if (e && e->code44 >= 18 && e->code44 <= 22) plain = false;
                const reference::Merged want = reference::MergeEffect(s.entries[k], e, s.m, s.d, s.c, extra);
                magicka += want.rounded;
                const std::uint8_t* t = EntryOf(target, p);
                const bool same = SameFloat(U32(t, kMagnitude), want.magnitude) && U32(t, kDuration) == want.duration &&
                                  SameFloat(U32(t, kCost), want.cost) && U32(t, kArea) == s.entries[k].area &&
                                  U32(t, kCarried) == s.entries[k].carried &&
                                  Ptr(t, kEffect) == (e ? effectRecords[s.effects[k]] : nullptr);
                ++effectsCompared;
                if (!same) {
                    ++failures;
                    ADD_FAILURE() << "merge " << n << " (seed " << seed << "), effect " << p << ": magnitude "
                                  << std::hex << U32(t, kMagnitude) << " want " << Bits(want.magnitude) << ", duration "
                                  << U32(t, kDuration) << " want " << want.duration << ", cost " << U32(t, kCost)
                                  << " want " << Bits(want.cost);
                }
            }
        }
        // An empty merge answers 0 and a plain one 1, however many entries it has. With a code
        // from 18 to 22 among 7 entries the answer is 7.
        const std::uint32_t wantAnswer = plain && p > 0 ? 1 : p;
        if (answer != wantAnswer || U32(target, kMagicka) != magicka) {
            ++failures;
            ADD_FAILURE() << "merge " << n << " (seed " << seed << "): answer " << answer << " want " << wantAnswer
                          << ", magicka " << U32(target, kMagicka) << " want " << magicka;
        }
    }
    // Keeps the test from passing on nearly empty draws: it wants more than one effect per merge
    // on average, and also fails when the number of merges is 0.
    EXPECT_GT(effectsCompared, merges) << "the draw merged too few effects to compare";
    RecordProperty("effects_compared", std::to_string(effectsCompared));
}

}  // namespace
