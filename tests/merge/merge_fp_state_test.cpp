// MergeSpells in every floating-point state a game thread may call it in:
// x87 precision and rounding, unmasked exceptions, MXCSR rounding and
// flush-to-zero with denormals-are-zero. The worked examples, the edge-cost
// table, refusals and a seeded random set of merges each give, bit for bit,
// what they give in the test programs' own state, run in the same process;
// nothing traps, and the thread gets its state back unchanged.

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "testhost/fp_states.h"
#include "tests/merge/merge_fixture.h"

namespace {
using namespace merge_test;

using testhost::FpThreadState;
using testhost::kArgumentsBypassX87;
// Element 0 is the reference: ExpectTheSameInEveryState takes its outcome as the expected one for
// the whole table, so the entry for the test program's own state has to stay first.
constexpr auto& kStates = testhost::kFpThreadStates;
const FpState kOwnState = kStates[0].state;

// One merge, described so that it can be built again for every state.
struct SourceSpec {
    // Build copies each entry and overwrites its effect pointer from effectOf, so whatever pointer
    // an entry carries here is ignored.
    SpellProps props{};
    std::vector<Entry> entries;  // effect: an index into MergeInput::effects, or -1 for none (see effectOf)
    // Runs parallel to entries: Build reads effectOf[j] for each entry j without a bounds check,
    // so it must be at least as long.
    std::vector<int> effectOf;
};
struct MergeInput {
    std::string name;
    std::vector<MagicEffect> effects;
    std::vector<SourceSpec> sources;
    // One factor per source for magnitude, duration and cost. A length that differs from the
    // number of sources makes the merge a refusal, which one case below uses on purpose.
    std::vector<float> m, d, c;
    float extra = 1.0f;
    SpellProps target{};
    int targetEntries = -1;  // -1: as many as the sources' effects
    // Passes None as the target. Run still creates a target and records its words, so a refusal is
    // compared on memory as well as on its result.
    bool noTarget = false;
};

// Everything a merge writes: the result, the spell's flag word and data block,
// and every target entry.
struct Outcome {
    std::uint32_t result = 0;
    // Values are kept as raw 32-bit words, not floats, so the defaulted comparison is bitwise: a
    // NaN equals the same NaN, and -0.0 differs from 0.0.
    std::vector<std::uint32_t> words;
    bool operator==(const Outcome&) const = default;
};

class MergeSpellsFpState : public MergeSpells {
protected:
    // Builds the sources once; each Run makes a fresh target and cells.
    struct Built {
        std::vector<const void*> sources;
        std::size_t entries = 0;
    };
    // The effects and sources are shared by all runs of one input. This matters for the
    // comparison, since a merged entry holds its magic effect's pointer, and that pointer must be
    // the same in every state.
    Built Build(const MergeInput& in) {
        std::vector<std::uint8_t*> effects;
        for (const MagicEffect& e : in.effects) effects.push_back(Effect(e));
        Built b;
        for (const SourceSpec& s : in.sources) {
            std::vector<std::uint8_t*> entries;
            for (std::size_t j = 0; j < s.entries.size(); ++j) {
                Entry e = s.entries[j];
                e.effect = s.effectOf[j] < 0 ? nullptr : effects[static_cast<std::size_t>(s.effectOf[j])];
                entries.push_back(NewEntry(e));
            }
            b.sources.push_back(Spell(entries, s.props));
            // The total is the default size of the target, so an input that leaves targetEntries
            // at -1 always has room.
            b.entries += s.entries.size();
        }
        return b;
    }
    // Merges once in the given state and returns what was written. The dispatch and the state
    // check happen here, so each run, the reference one included, must answer with an Int and give
    // the thread's state back.
    Outcome Run(const MergeInput& in, const Built& b, const FpThreadState& ts) {
        const std::size_t n = in.targetEntries < 0 ? b.entries : static_cast<std::size_t>(in.targetEntries);
        // A fresh target per run keeps an earlier run's results from passing for this run's
        // writes.
        std::uint8_t* target = Target(n, in.target);
        std::vector<ScriptValue> args = {in.noTarget ? None() : Obj(target), host.SpellArrayCell(b.sources),
                                         host.FloatArrayCell(in.m), host.FloatArrayCell(in.d),
                                         host.FloatArrayCell(in.c), Float(in.extra)};
        const FpCall call = DispatchInFpState(host, Fn("MergeSpells"), std::move(args), ts.state);
        EXPECT_TRUE(call.dispatch.answered);
        EXPECT_EQ(call.dispatch.result.type, 3u) << "MergeSpells answers an Int";
        testhost::ExpectStateGivenBack(call);
        Outcome o;
        o.result = call.dispatch.result.payload;
        o.words.push_back(U32(target, spell_at::kMergeFlag));
        // The whole span up to and including the perk is taken, with the words in between that a
        // merge should leave alone, so a stray write in one state shows up too.
        for (std::uint32_t offset = spell_at::kMagickaCost; offset <= spell_at::kPerk; offset += 4) o.words.push_back(U32(target, offset));
        // Six words per entry, for all n entries and not just the merged ones.
        for (std::uint32_t i = 0; i < n; ++i)
            for (std::uint32_t offset = 0; offset < 0x18; offset += 4) o.words.push_back(U32(EntryOf(target, i), offset));
        return o;
    }
    void ExpectTheSameInEveryState(const std::vector<MergeInput>& inputs) {
        for (const MergeInput& in : inputs) {
            SCOPED_TRACE(in.name);
            const Built b = Build(in);
            const Outcome own = Run(in, b, kStates[0]);
            // The loop includes state 0 again, so the reference state is run twice and must repeat
            // its own outcome.
            for (const FpThreadState& ts : kStates) {
                // These states can be tested only where arguments do not travel through the x87
                // unit; elsewhere they are skipped.
                if (ts.needsArgumentsOffX87 && !kArgumentsBypassX87) continue;
                SCOPED_TRACE(ts.name);
                EXPECT_EQ(Run(in, b, ts), own);
            }
            // Tested after the inner loop, so the report still names every state in which this
            // input failed.
            if (HasFailure()) return;  // one input's report is enough
        }
    }
};

// A source of one effect with the given entry and magic effect (or none).
SourceSpec OneEffectSource(Entry e, bool nullEffect) {
    // Index 0 refers to the first effect of the MergeInput, which therefore needs at least one
    // unless nullEffect is set.
    return {.props = {}, .entries = {e}, .effectOf = {nullEffect ? -1 : 0}};
}

TEST_F(MergeSpellsFpState, WorkedExamplesEdgeCostsAndRefusals) {
    std::vector<MergeInput> inputs;
    for (const WorkedCase& w : kWorkedCases) {
        inputs.push_back({.name = std::string("worked: ") + w.name,
                          .effects = {w.effect},
                          .sources = {OneEffectSource({.magnitude = 10, .area = 7, .duration = 30, .cost = 5.0f,
                                                       .carried = 0xABCD1234},
                                                      false)},
                          .m = {2.0f},
                          .d = {1.5f},
                          .c = {1.0f},
                          .extra = w.extra});
    }
    for (const OneEffectCase& e : kOneEffectCases) {
        inputs.push_back({.name = std::string("edge: ") + e.name,
                          .effects = {e.effect},
                          .sources = {OneEffectSource(e.source, e.nullEffect)},
                          .m = {e.m},
                          .d = {e.d},
                          .c = {e.c},
                          .extra = e.extra});
    }
    // Two entries on the same effect, so a target for one such source needs room for two.
    const SourceSpec two{.props = {.castTime = 0.3f}, .entries = {{}, {.magnitude = 3.5f}}, .effectOf = {0, 0}};
    inputs.push_back({.name = "refused: no target", .effects = {{}}, .sources = {two}, .m = {2}, .d = {1.5f}, .c = {1},
                      .noTarget = true});
    // Two effects against one target entry, so the room check refuses.
    inputs.push_back({.name = "refused: target too small", .effects = {{}}, .sources = {two}, .m = {2}, .d = {1.5f},
                      .c = {1}, .targetEntries = 1});
    // Two sources with one factor each, so the length check refuses.
    inputs.push_back({.name = "refused: factor arrays too short", .effects = {{}}, .sources = {two, two}, .m = {2},
                      .d = {1.5f}, .c = {1}});
    // The target's casting type 1 makes the extra factor scale the mean cast time: (0.3 + 0.7) / 2
    // * 1.3 = 0.65. None of the three decimals is exact in binary, which makes the result
    // sensitive to rounding and precision.
    inputs.push_back({.name = "cast times averaged and scaled", .effects = {{}},
                      .sources = {two, {.props = {.castTime = 0.7f}, .entries = {}, .effectOf = {}}}, .m = {1, 1},
                      .d = {1, 1}, .c = {1, 1}, .extra = 1.3f, .target = {.castingType = 1}});
    ExpectTheSameInEveryState(inputs);
}

// ---------------------------------------------------------------- random differential

// Values drawn from the raw generator only, so both builds draw the same.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : gen_(seed) {}
    std::uint32_t Bits() { return static_cast<std::uint32_t>(gen_()); }
    std::uint32_t Below(std::uint32_t n) { return Bits() % n; }
    // The quotient lies in [0, 1) as a double, but the conversion to float can round up, so high
    // itself can be returned.
    float Uniform(double high) { return static_cast<float>(Bits() / 4294967296.0 * high); }
    // Mostly ordinary values, with zeros, subnormals, negatives and large ones.
    float Value(double high) {
        switch (Below(16)) {
            case 0: return 0.0f;
            case 1: return -0.0f;
            // The bit pattern runs from 1 to 0x007FFFFF: exponent bits zero and mantissa nonzero,
            // which is every positive subnormal.
            case 2: return std::bit_cast<float>(1 + Below(0x007FFFFF));  // subnormal
            case 3: return -Uniform(high);
            case 4: return Uniform(3e38);
            // Close to the largest float, so that a product with a factor can overflow to
            // infinity.
            case 5: return 1.0f;
            default: return Uniform(high);
        }
    }
    std::uint32_t Duration() {
        switch (Below(8)) {
            case 0: return 0;
            // Any 32-bit value, so a scaled duration can exceed what 32 bits hold.
            case 1: return Bits();
            default: return Below(3600);
        }
    }

private:
    // The standard fixes this generator's output sequence but not the algorithms of its
    // distributions, which is why the class does its own scaling.
    std::mt19937 gen_;
};

MergeInput RandomMerge(Draw& draw, int index) {
    MergeInput in;
    in.name = "random merge " + std::to_string(index);
    // At least one, because the entries draw an index with Below(effects), a remainder by this
    // number.
    const std::uint32_t effects = 1 + draw.Below(4);
    for (std::uint32_t i = 0; i < effects; ++i) {
        const std::uint32_t codes78[] = {0, 3, 4, 5, 34};
        // Clauses in braces are evaluated left to right, so the draws keep a fixed order.
        // Reordering them changes every merge a seed stands for. One plainness code in four falls
        // in 18 to 22, the range that turns the result into an effect count.
        in.effects.push_back({.costFlags = draw.Bits() & (effect_at::kMagnitudeOutsideCost | effect_at::kDurationOutsideCost),
                              .extraFactorFlags = draw.Bits() & 0x2,
                              .plainnessCode = draw.Below(4) == 0 ? 18 + draw.Below(5) : draw.Below(18),
                              .extraFactorCode = codes78[draw.Below(5)],
                              .extraFactorGate = draw.Below(3) == 0 ? 0u : 1u});
    }
    const std::uint32_t sources = 1 + draw.Below(3);
    for (std::uint32_t q = 0; q < sources; ++q) {
        SourceSpec s;
        s.props = {.type = draw.Below(4),
                   .castingType = draw.Below(3),
                   .delivery = draw.Below(4),
                   .castTime = draw.Value(5.0),
                   .flagWord = draw.Below(2)};
        // Zero is allowed, so sources without effects occur among the others.
        const std::uint32_t n = draw.Below(5);
        for (std::uint32_t j = 0; j < n; ++j) {
            s.entries.push_back({.magnitude = draw.Value(200.0),
                                 .area = draw.Below(50),
                                 .duration = draw.Duration(),
                                 .cost = draw.Value(400.0),
                                 .carried = draw.Bits()});
            s.effectOf.push_back(draw.Below(8) == 0 ? -1 : static_cast<int>(draw.Below(effects)));
        }
        in.sources.push_back(s);
        // The factors the issue measured pow over (0.05 to 4.05), and the odd ones.
        in.m.push_back(draw.Below(4) == 0 ? draw.Value(4.0) : 0.05f + draw.Uniform(4.0));
        // The odd factors can be negative, and a negative base raised to a fractional power gives
        // a NaN cost; the word comparison copes with that.
        in.d.push_back(draw.Below(4) == 0 ? draw.Value(4.0) : 0.05f + draw.Uniform(4.0));
        in.c.push_back(draw.Below(4) == 0 ? draw.Value(4.0) : 0.05f + draw.Uniform(4.0));
    }
    in.extra = draw.Below(3) == 0 ? 1.0f : draw.Value(3.0);
    in.target = {.castingType = draw.Below(2)};
    return in;
}

TEST_F(MergeSpellsFpState, RandomMergesMatchTheProgramsOwnState) {
    std::uint32_t seed = 20261218;
    // Base 0 lets the seed be given in decimal or, with 0x, in hexadecimal.
    if (const char* s = std::getenv("VELKO_MERGE_FP_SEED")) seed = static_cast<std::uint32_t>(std::strtoul(s, nullptr, 0));
    int count = 400;
    if (const char* s = std::getenv("VELKO_MERGE_FP_MERGES")) count = std::atoi(s);
    SCOPED_TRACE("VELKO_MERGE_FP_SEED=" + std::to_string(seed));
    Draw draw(seed);
    std::vector<MergeInput> inputs;
    // The merges are drawn in sequence from one generator, so merge i depends on the seed and i
    // alone. A smaller count still reproduces a failing merge if it reaches its index.
    for (int i = 0; i < count; ++i) inputs.push_back(RandomMerge(draw, i));
    ExpectTheSameInEveryState(inputs);
}

}  // namespace
