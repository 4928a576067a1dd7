// MergeSpells as a script calls it: spells, effect entries and magic effects
// are built at raw offsets, the results are read back at raw offsets, and the
// expected numbers are written out (double products, float where a value is
// stored, the cost power with the float value of 1.1).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/merge/merge_fixture.h"

namespace {
using namespace merge_test;

// ---------------------------------------------------------------- worked examples

TEST_F(MergeSpells, WorkedExamplesBitForBit) {
    // Every case uses the same entry and the factors 2, 1.5 and 1; only the magic effect and the
    // extra factor vary. The duration is therefore 30 * 1.5 = 45 throughout, while magnitude, cost
    // and magicka come from the table.
    for (const WorkedCase& c : kWorkedCases) {
        SCOPED_TRACE(c.name);
        std::uint8_t* effect = Effect(c.effect);
        std::uint8_t* source = Spell({NewEntry({.magnitude = 10, .area = 7, .duration = 30, .effect = effect,
                                                .cost = 5.0f, .carried = 0xABCD1234})});
        std::uint8_t* target = Target(1);
        EXPECT_EQ(Merge(target, {source}, {2.0f}, {1.5f}, {1.0f}, c.extra), 1u);
        const std::uint8_t* t = EntryOf(target, 0);
        // Comparing bits rather than floats tells -0.0 from 0.0 and allows no tolerance.
        EXPECT_EQ(U32(t, entry_at::kMagnitude), Bits(c.magnitude));
        EXPECT_EQ(U32(t, entry_at::kDuration), 45u);
        EXPECT_EQ(U32(t, entry_at::kArea), 7u);
        // The carried word is arbitrary data that must arrive unaltered, hence a pattern that no
        // calculation would give by accident.
        EXPECT_EQ(U32(t, entry_at::kCarried), 0xABCD1234u);
        EXPECT_EQ(Ptr(t, entry_at::kEffect), effect);
        // The table holds the cost as a double; it is narrowed to float once, just as the stored
        // value is.
        EXPECT_EQ(U32(t, entry_at::kCost), Bits(static_cast<float>(c.cost)));
        EXPECT_EQ(U32(target, spell_at::kMagickaCost), c.magicka);
    }
}

// A factor array element that is not a Float cell reads as a Float argument
// does: an Int converts, a Bool gives 0 or 1, anything else 0.0.
TEST_F(MergeSpells, FactorCellsOfOtherKindsReadAsFloatArguments) {
    const std::uint8_t* effect = Effect({.extraFactorGate = 1});
    // Merges one fresh entry of magnitude 10 and duration 30, and returns the magnitude's bits and
    // the duration.
    auto merged = [&](ScriptValue magnitude, ScriptValue duration) {
        std::uint8_t* source = Spell({NewEntry({.magnitude = 10, .duration = 30, .effect = effect, .cost = 5.0f})});
        std::uint8_t* target = Target(1);
        // The array is typed as a Float array although its one cell may be of another kind. The
        // array's type is what MergeSpells refuses on, as the Int array cases in
        // RefusalsWriteNothing show; a cell's kind only decides how it converts.
        const auto array = [&](ScriptValue cell) { return host.ArrayCell(type_code::kFloatArray, {cell}); };
        EXPECT_EQ(Merge(Obj(target), host.SpellArrayCell({source}), array(magnitude), array(duration),
                        array(Float(1.0f)), 1.0f),
                  1u);
        const std::uint8_t* t = EntryOf(target, 0);
        return std::pair{U32(t, entry_at::kMagnitude), U32(t, entry_at::kDuration)};
    };
    // The worked example's factors 2 and 1.5 as an Int and a Float cell.
    EXPECT_EQ(merged(Int(2), Float(1.5f)), (std::pair{Bits(20.0f), 45u}));
    // True reads as 1.0 and leaves the magnitude at 10; the Int 3 gives 30 * 3 = 90.
    EXPECT_EQ(merged(Host::BoolCell(true), Int(3)), (std::pair{Bits(10.0f), 90u}));
    // None and false both read as 0.0, so the merge succeeds with zeros instead of being refused.
    EXPECT_EQ(merged(None(), Host::BoolCell(false)), (std::pair{Bits(0.0f), 0u}));
}

// ---------------------------------------------------------------- refusals

TEST_F(MergeSpells, RefusalsWriteNothing) {
    std::uint8_t* effect = Effect({});
    std::uint8_t* source = Spell({NewEntry({.effect = effect})});
    std::uint8_t* empty = Spell({});
    std::uint8_t* target = Target(1);
    // A real form of another kind, so the refusal has to come from the form's type and not from a
    // null.
    std::uint8_t* light = Keep(host.NewForm(form_code::kLight, 0x100));
    std::uint8_t* huge1 = Spell({});
    std::uint8_t* huge2 = Spell({});
    // The two counts add up to 2^32, which is 0 in 32-bit arithmetic and would seem to fit any
    // target. The sum has to be formed without wrapping for the merge to be refused.
    PutU32(huge1, spell_at::kEffectCount, 0x80000000u);  // never read past the count check
    PutU32(huge2, spell_at::kEffectCount, 0x80000000u);
    std::uint8_t* twoEffects = Spell({NewEntry({.effect = effect}), NewEntry({.effect = effect})});
    std::uint8_t* twoMore = Spell({NewEntry({.effect = effect}), NewEntry({.effect = effect})});
    std::uint8_t* target3 = Target(3);
    // It has one entry, and as a target it has room for one effect, so the room check would let it
    // through and only the check for the target among the sources can refuse it.
    std::uint8_t* self = Spell({NewEntry({.effect = effect})});  // readable, so a merge into itself shows

    auto F = [this](std::vector<float> v) { return host.FloatArrayCell(v); };
    auto S = [this](std::vector<const void*> v) { return host.SpellArrayCell(v); };
    struct Case {
        const char* name;
        std::uint32_t want;
        // The lambdas capture the spells above by reference and build their array cells when
        // called, so they must not outlive this test.
        std::function<std::vector<ScriptValue>()> args;  // target, sources, three factor arrays
    };
    // Each row breaks one rule. kMinus4 answers arguments that cannot be used, kMinus3 a target
    // without enough entries. Factor lengths are held against the full source array: three sources
    // with a None in the middle need three factors, although only one source would be used. In the
    // 2 + 2 row either source alone would fit the target's 3 entries, so only the sum refuses it.
    const std::vector<Case> cases = {
        {"target none", kMinus4, [&] { return std::vector{None(), S({source}), F({1}), F({1}), F({1})}; }},
        {"sources empty", kMinus4, [&] { return std::vector{Obj(target), S({}), F({}), F({}), F({})}; }},
        {"sources none", kMinus4, [&] { return std::vector{Obj(target), None(), None(), None(), None()}; }},
        {"first source none", kMinus4,
         [&] { return std::vector{Obj(target), S({nullptr, source}), F({1, 1}), F({1, 1}), F({1, 1})}; }},
        {"first source not a spell", kMinus4,
         [&] { return std::vector{Obj(target), S({light, source}), F({1, 1}), F({1, 1}), F({1, 1})}; }},
        {"magnitude factors short", kMinus4,
         [&] { return std::vector{Obj(target), S({source, empty}), F({1}), F({1, 1}), F({1, 1})}; }},
        {"magnitude factors long", kMinus4,
         [&] { return std::vector{Obj(target), S({source}), F({1, 1}), F({1}), F({1})}; }},
        {"duration factors short", kMinus4,
         [&] { return std::vector{Obj(target), S({source, empty}), F({1, 1}), F({1}), F({1, 1})}; }},
        {"duration factors long", kMinus4,
         [&] { return std::vector{Obj(target), S({source}), F({1}), F({1, 1}), F({1})}; }},
        {"cost factors short", kMinus4,
         [&] { return std::vector{Obj(target), S({source, empty}), F({1, 1}), F({1, 1}), F({1})}; }},
        {"cost factors long", kMinus4,
         [&] { return std::vector{Obj(target), S({source}), F({1}), F({1}), F({1, 1})}; }},
        {"factors sized to the used sources only", kMinus4,
         [&] { return std::vector{Obj(target), S({source, nullptr, empty}), F({1}), F({1}), F({1})}; }},
        {"int array for magnitude factors", kMinus4,
         [&] { return std::vector{Obj(target), S({source}), host.ArrayCell(13, {Int(1)}), F({1}), F({1})}; }},
        {"int array for duration factors", kMinus4,
         [&] { return std::vector{Obj(target), S({source}), F({1}), host.ArrayCell(13, {Int(1)}), F({1})}; }},
        {"int array for cost factors", kMinus4,
         [&] { return std::vector{Obj(target), S({source}), F({1}), F({1}), host.ArrayCell(13, {Int(1)})}; }},
        {"target is the only source", kMinus4,
         [&] { return std::vector{Obj(self), S({self}), F({1}), F({1}), F({1})}; }},
        {"target is a later source", kMinus4,
         [&] { return std::vector{Obj(self), S({empty, self}), F({1, 1}), F({1, 1}), F({1, 1})}; }},
        {"target too small", kMinus3,
         [&] { return std::vector{Obj(target), S({twoEffects}), F({1}), F({1}), F({1})}; }},
        {"target of 3 for 2 + 2 effects", kMinus3,
         [&] { return std::vector{Obj(target3), S({twoEffects, twoMore}), F({1, 1}), F({1, 1}), F({1, 1})}; }},
        {"effect counts summed past 32 bits", kMinus3,
         [&] { return std::vector{Obj(target), S({huge1, huge2}), F({1, 1}), F({1, 1}), F({1, 1})}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cells are built before the snapshot, so that what is compared afterwards reflects
        // the merge alone.
        std::vector<ScriptValue> a = c.args();
        SnapAll();
        EXPECT_EQ(Merge(a[0], a[1], a[2], a[3], a[4], 2.0f), c.want);
        // Covers every record the fixture keeps, sources as well as targets, so a refusal that had
        // already written part of its result would show here.
        EXPECT_EQ(ChangedRecords(), std::vector<std::size_t>{});
    }
}

// ---------------------------------------------------------------- one effect, by the rules

TEST_F(MergeSpells, OneEffectFollowsTheCostRules) {
    for (const OneEffectCase& c : kOneEffectCases) {
        SCOPED_TRACE(c.name);
        // The table cannot hold the address of a magic effect created at run time, so the entry is
        // copied and its pointer filled in here.
        Entry e = c.source;
        e.effect = c.nullEffect ? nullptr : Effect(c.effect);
        std::uint8_t* source = Spell({NewEntry(e)});
        std::uint8_t* target = Target(1);
        EXPECT_EQ(Merge(target, {source}, {c.m}, {c.d}, {c.c}, c.extra), 1u);

        const std::uint8_t* t = EntryOf(target, 0);
        EXPECT_EQ(U32(t, entry_at::kMagnitude), Bits(c.magnitude)) << F32(t, entry_at::kMagnitude);
        EXPECT_EQ(U32(t, entry_at::kDuration), c.duration);
        // kNaN has to be a marker that compares equal to itself, as a real NaN would never take
        // this branch. The stored cost is tested with isnan because the exact bits of a NaN are
        // not part of the expectation.
        if (c.cost == kNaN) {
            EXPECT_TRUE(std::isnan(F32(t, entry_at::kCost))) << F32(t, entry_at::kCost);
        } else {
            EXPECT_EQ(U32(t, entry_at::kCost), Bits(static_cast<float>(c.cost))) << F32(t, entry_at::kCost);
        }
        EXPECT_EQ(U32(target, spell_at::kMagickaCost), c.magicka);
        // The effect pointer, area and carried word are copied from the source entry; no factor
        // touches them.
        EXPECT_EQ(Ptr(t, entry_at::kEffect), e.effect);
        EXPECT_EQ(U32(t, entry_at::kArea), e.area);
        EXPECT_EQ(U32(t, entry_at::kCarried), e.carried);
    }
}

TEST_F(MergeSpells, EdgeCostsLandAsStated) {
    // The stated edge costs, each in a call of its own.
    std::uint8_t* pass = Effect({.extraFactorGate = 1});
    std::uint8_t* negative = Spell({NewEntry({.effect = pass, .cost = -2.6f})});
    std::uint8_t* t1 = Target(1);
    // With every factor at 1 the power terms are 1 as well, so the cost stays at -2.6 and only the
    // rounding to magicka is tested. Adding 0.5 gives -2.1, and cutting toward zero gives -2;
    // rounding to nearest would give -3.
    EXPECT_EQ(Merge(t1, {negative}, {1}, {1}, {1}, 1), 1u);
    EXPECT_EQ(U32(t1, spell_at::kMagickaCost), 0xFFFFFFFEu);  // -2.6 + 0.5 truncates to -2

    std::uint8_t* plain = Spell({NewEntry({.effect = pass})});
    std::uint8_t* t2 = Target(1);
    // The magnitude factor -2 is raised to the power 1.1, and a negative base with a fractional
    // exponent has no real result, so the cost is NaN.
    EXPECT_EQ(Merge(t2, {plain}, {-2}, {1.5f}, {1}, 1), 1u);
    EXPECT_TRUE(std::isnan(F32(EntryOf(t2, 0), entry_at::kCost)));
    // A NaN cost counts as 0 in the magicka sum instead of being converted to an integer, and the
    // merge still answers 1.
    EXPECT_EQ(U32(t2, spell_at::kMagickaCost), 0u);

    std::uint8_t* still = Spell({NewEntry({.duration = 0, .effect = pass})});
    std::uint8_t* t3 = Target(1);
    // The duration factor 1000 would multiply the cost by far more than a thousand if its power
    // were applied. With a source duration of 0 it is left out, and the cost stays at 5.
    EXPECT_EQ(Merge(t3, {still}, {1}, {1000}, {1}, 1), 1u);
    EXPECT_EQ(U32(EntryOf(t3, 0), entry_at::kDuration), 0u);
    EXPECT_EQ(U32(EntryOf(t3, 0), entry_at::kCost), Bits(5.0f));
}

// ---------------------------------------------------------------- several sources

TEST_F(MergeSpells, EachSourceUsesItsOwnFactors) {
    std::uint8_t* effect = Effect({});
    // The areas 1 to 4 number the entries across both spells, which lets the loop below recognise
    // the order in which they were merged.
    std::uint8_t* a = Spell({NewEntry({.magnitude = 10, .area = 1, .duration = 30, .effect = effect, .cost = 5}),
                             NewEntry({.magnitude = 4, .area = 2, .duration = 8, .effect = effect, .cost = 3})});
    std::uint8_t* b = Spell({NewEntry({.magnitude = 6, .area = 3, .duration = 12, .effect = effect, .cost = 2}),
                             NewEntry({.magnitude = 1, .area = 4, .duration = 40, .effect = effect, .cost = 7})});
    // One entry more than the four effects need.
    std::uint8_t* target = Target(5);
    std::uint8_t* spare = EntryOf(target, 4);
    // A cost of 1000 in the spare entry would stand out in the magicka total if the sum ran over
    // all the target's entries instead of the merged ones.
    PutF32(spare, entry_at::kCost, 1000.0f);
    const Snapshot spareBefore = host.Snap(spare);

    EXPECT_EQ(Merge(target, {a, b}, {2.0f, 3.0f}, {1.5f, 0.5f}, {1.0f, 2.0f}, 1.0f), 1u);

    // a: P(1.5) * (P(2) * cost); b: P(0.5) * (P(3) * cost) * 2
    struct Want {
        float magnitude;
        std::uint32_t duration;
        double cost;
    };
    // Rows follow the merge order: a's entries, then b's. The first is 10 * 2 = 20 and 30 * 1.5 =
    // 45, the third 6 * 3 = 18 and 12 * 0.5 = 6. For the first cost, 2 to the power 1.1 is about
    // 2.1435 and 1.5 to that power about 1.5621, so 5 * 2.1435 * 1.5621 is about 16.742.
    const Want want[] = {{20.0f, 45, 16.741849899291992},
                         {8.0f, 12, 10.045109748840332},
                         {18.0f, 6, 6.248278617858887},
                         {3.0f, 20, 21.868974685668945}};
    for (std::uint32_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const std::uint8_t* t = EntryOf(target, p);
        EXPECT_EQ(U32(t, entry_at::kMagnitude), Bits(want[p].magnitude));
        EXPECT_EQ(U32(t, entry_at::kDuration), want[p].duration);
        EXPECT_EQ(U32(t, entry_at::kCost), Bits(static_cast<float>(want[p].cost))) << F32(t, entry_at::kCost);
        EXPECT_EQ(U32(t, entry_at::kArea), p + 1);
    }
    // The four costs rounded to whole numbers: 16.74, 10.05, 6.25 and 21.87 become 55 in all.
    const std::uint32_t magicka = 17 + 10 + 6 + 22;
    EXPECT_EQ(U32(target, spell_at::kMagickaCost), magicka);  // entry 4 not counted
    // Not a byte of the spare entry may change; an entry beyond the merged ones is neither cleared
    // nor filled.
    EXPECT_EQ(host.Changed(spare, spareBefore), std::vector<long>{});
}

TEST_F(MergeSpells, NoneEndsTheSourceList) {
    std::uint8_t* effect = Effect({});
    std::uint8_t* a = Spell({NewEntry({.magnitude = 10, .effect = effect})}, {.type = 4});
    // If b were used, its three effects would be refused for lack of room, and its type 9 and cast
    // time 100 would show in the result.
    std::uint8_t* b = Spell({NewEntry({}), NewEntry({}), NewEntry({})}, {.type = 9, .castTime = 100});
    std::uint8_t* target = Target(1, {.castTime = 7});
    // b would not fit, and the target after the end is not a used source.
    EXPECT_EQ(Merge(target, {a, nullptr, b, target}, {2, 5, 5, 5}, {1, 5, 5, 5}, {1, 5, 5, 5}, 1.0f), 1u);
    EXPECT_EQ(F32(EntryOf(target, 0), entry_at::kMagnitude), 20.0f);
    EXPECT_EQ(U32(target, spell_at::kSpellType), 4u);
    // This is a's cast time alone: b's 100 has not entered the mean, and the target's own 7 has
    // been replaced.
    EXPECT_EQ(F32(target, spell_at::kCastTime), 1.0f);
}

TEST_F(MergeSpells, SpellPropertiesComeFromTheSources) {
    // Two different perks, so the test can tell whether the first or the last one found is kept.
    std::uint8_t* perk = Keep(host.NewForm(form_code::kPerk, 0x40));
    std::uint8_t* other = Keep(host.NewForm(form_code::kPerk, 0x40));
    struct Case {
        const char* name;
        std::vector<SpellProps> sources;
        SpellProps target;
        // Passed as the extra factor; the fields after it are the values expected in the target
        // after the merge.
        float extra;
        float castTime;
        std::uint32_t type, castingType, delivery;
        const void* perk;
        std::uint32_t flagWord;
    };
    // Type, casting type and delivery each come from the first source where that field is not
    // kUnset, the perk from the first source that has one. In the first row the type 3 and
    // delivery 4 come from the second source but the casting type 2 from the first. Any nonzero
    // flag word among the sources gives 1. The cast time is the mean, (0.5 + 1 + 0) / 3 = 0.5, and
    // the extra factor applies only if the target had casting type 1 beforehand: (0.5 + 1) / 2 * 2
    // = 1.5 in the third row.
    const std::vector<Case> cases = {
        {"means and first choices",
         {{.type = kUnset, .castingType = 2, .delivery = kUnset, .castTime = 0.5f, .flagWord = 0},
          {.type = 3, .castingType = 1, .delivery = 4, .castTime = 1.0f, .perk = perk, .flagWord = 0x100},
          {.type = 5, .castingType = 0, .delivery = 6, .castTime = 0.0f, .perk = other}},
         {.castingType = 0},
         2.0f,
         0.5f,
         3,
         2,
         4,
         perk,
         1},
        {"the first source's flag word, any bit, gives 1",
         {{.castTime = 1.0f, .flagWord = 0x80000000}, {.castTime = 1.0f}},
         {},
         1.0f,
         1.0f,
         0,
         0,
         0,
         nullptr,
         1},
        {"casting type 1 scales the cast time",
         {{.castTime = 0.5f}, {.castTime = 1.0f}},
         {.castingType = 1},
         2.0f,
         1.5f,
         0,
         0,
         0,
         nullptr,
         0},
        {"only the target's own casting type 1 scales",
         {{.castingType = 1, .castTime = 0.5f}},
         {.castingType = 0},
         2.0f,
         0.5f,
         0,
         1,
         0,
         nullptr,
         0},
        {"no chosen values stay unset",
         {{.type = kUnset, .castingType = kUnset, .delivery = kUnset, .castTime = 0.25f}},
         {.type = 1, .castingType = 1, .delivery = 1, .perk = perk, .flagWord = 1},
         1.0f,
         0.25f,
         kUnset,
         kUnset,
         kUnset,
         nullptr,
         0},
        {"cast times summed in single precision",
         {{.castTime = 16777216.0f}, {.castTime = 1.0f}, {.castTime = 1.0f}},  // 2^24 + 1 is 2^24 in float
         {},
         1.0f,
         5592405.5f,
         0,
         0,
         0,
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const void*> sources;
        std::vector<float> ones;
        for (const SpellProps& p : c.sources) {
            sources.push_back(Spell({}, p));
            // One factor per source keeps the lengths matched; without effects the factors have
            // nothing to scale.
            ones.push_back(1.0f);
        }
        // The target's two entries are not needed by any source, so they show that a merge without
        // effects leaves them alone.
        std::uint8_t* target = Target(2, c.target);
        // ChangedRecords reports positions in records_, so the target's position is looked up for
        // the comparison below.
        const std::size_t targetIndex = static_cast<std::size_t>(
            std::find(records_.begin(), records_.end(), target) - records_.begin());
        // A nonzero start makes the expected 0 prove a write. It also ensures the target record
        // always differs from its snapshot, so exactly one changed record can be expected in every
        // row. It must be set before SnapAll.
        PutU32(target, spell_at::kMagickaCost, 99);
        SnapAll();
        // Sources without effects: result 0 and magicka 0, properties still written.
        EXPECT_EQ(Merge(target, sources, ones, ones, ones, c.extra), 0u);
        EXPECT_EQ(U32(target, spell_at::kMagickaCost), 0u);
        EXPECT_EQ(U32(target, spell_at::kCastTime), Bits(c.castTime)) << F32(target, spell_at::kCastTime);
        EXPECT_EQ(U32(target, spell_at::kSpellType), c.type);
        EXPECT_EQ(U32(target, spell_at::kCastType), c.castingType);
        EXPECT_EQ(U32(target, spell_at::kDelivery), c.delivery);
        EXPECT_EQ(Ptr(target, spell_at::kPerk), c.perk);
        EXPECT_EQ(U32(target, spell_at::kMergeFlag), c.flagWord);
        // Only the target's own record changed; its entries, +0x70, +0x84 and +0x88 kept.
        EXPECT_EQ(ChangedRecords(), std::vector<std::size_t>{targetIndex});
        // Each offset stands for a four-byte field. Changed reports single bytes, so a byte is
        // accepted if it falls in one of the ranges from w up to w + 3.
        const std::uint32_t written[] = {spell_at::kMergeFlag, spell_at::kMagickaCost, spell_at::kSpellType, spell_at::kCastTime, spell_at::kCastType, spell_at::kDelivery, spell_at::kPerk};
        for (long offset : host.Changed(target, snaps_[targetIndex])) {
            bool inWritten = false;
            for (std::uint32_t w : written) inWritten |= offset >= static_cast<long>(w) && offset < static_cast<long>(w + 4);
            EXPECT_TRUE(inWritten) << "byte +0x" << std::hex << offset << " changed";
        }
    }
}

TEST_F(MergeSpells, SpecialEffectCodesGiveTheEffectCount) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> codes;  // one effect each, in two sources split as given
        std::uint32_t want;
    };
    // The result is 1 unless some merged effect has a code from 18 to 22, in which case it is the
    // total number of merged effects over all sources. 17 and 23 sit just outside the range, 18
    // and 22 on its ends, and the position of the special effect does not matter. For a single
    // special effect the count is 1 too.
    const std::vector<Case> cases = {
        {"codes outside 18-22", {17, 23}, 1},
        {"code 20 second", {0, 20}, 2},
        {"code 18 first", {18, 0}, 2},
        {"code 22", {22, 5}, 2},
        {"all special", {19, 21, 20}, 3},
        {"one special effect alone", {20}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t*> first, second;
        // The first code goes to the first source and the rest to the second, so the count has to
        // be carried across sources.
        for (std::size_t i = 0; i < c.codes.size(); ++i)
            (i == 0 ? first : second).push_back(NewEntry({.effect = Effect({.plainnessCode = c.codes[i]})}));
        std::vector<const void*> sources{Spell(first)};
        // A single code leaves nothing for a second source, so the merge then runs with one.
        if (!second.empty()) sources.push_back(Spell(second));
        const std::vector<float> ones(sources.size(), 1.0f);
        std::uint8_t* target = Target(c.codes.size());
        EXPECT_EQ(Merge(target, sources, ones, ones, ones, 1.0f), c.want);
    }
}

TEST_F(MergeSpells, NullMagicEffectsMergePlainly) {
    std::uint8_t* source = Spell({NewEntry({.effect = nullptr}), NewEntry({.magnitude = 3, .effect = nullptr})});
    std::uint8_t* target = Target(2);
    // The magnitudes are 10 * 2 * 2 = 40 and 3 * 2 * 2 = 12. The answer 1 for two entries shows
    // that a missing magic effect does not count as a special code.
    EXPECT_EQ(Merge(target, {source}, {2}, {1}, {1}, 2.0f), 1u);
    EXPECT_EQ(Ptr(EntryOf(target, 0), entry_at::kEffect), nullptr);
    EXPECT_EQ(F32(EntryOf(target, 0), entry_at::kMagnitude), 40.0f);  // the extra factor applies
    EXPECT_EQ(F32(EntryOf(target, 1), entry_at::kMagnitude), 12.0f);
}

// ---------------------------------------------------------------- a source that changes

TEST_F(MergeSpells, ASourceThatChangesBetweenItsTwoReadsNeverWritesPastTheCheckedEntries) {
    // Source a has 2 effects and b has 1 when the room is checked, so the
    // target's first 3 entries may be written and its 4th never. Every merged
    // effect has code 20, so the result counts the merged effects.
    auto Source = [&](std::uint32_t listed, std::uint32_t count, float firstMagnitude) {
        // The spell physically holds listed entries but reports only count of them. The surplus
        // are real entries, so a count that grows later leads to readable data, and a wrongly
        // merged entry can be recognised by its magnitude.
        std::vector<std::uint8_t*> entries;
        for (std::uint32_t i = 0; i < listed; ++i)
            entries.push_back(NewEntry({.magnitude = firstMagnitude + static_cast<float>(i),
                                        .effect = Effect({.plainnessCode = 20})}));
        std::uint8_t* s = Spell(entries);
        PutU32(s, spell_at::kEffectCount, count);
        return s;
    };
    struct Case {
        const char* name;
        int changed;   // 0: a, 1: b
        // -1 leaves the resolution alone; the other values are those of the enum below.
        int answer;    // what its second resolution does
        std::uint32_t newCount;
        std::vector<float> merged;  // the magnitudes the target's entries get, in order
    };
    enum { kNone, kOther, kCount, kTarget, kAll };
    // The check found room for 2 + 1 = 3 effects, and that total is the limit whatever the second
    // reads give. When a grows to 4, its first three entries use up the room and b gets none; when
    // b grows to 3, only one place is left after a's two. When a shrinks to 1, b's entry follows
    // directly, without a gap. A source that now reads as None or as the target is skipped, but
    // does not end the list as a None does in the array.
    const std::vector<Case> cases = {
        {"unchanged", 0, -1, 0, {100, 101, 200}},
        {"a reads as None", 0, kNone, 0, {200}},
        {"b reads as None", 1, kNone, 0, {100, 101}},
        {"every source reads as None", 0, kAll, 0, {}},
        {"a reads as another spell with more effects", 0, kOther, 0, {300, 301, 302}},
        {"b reads as another spell with more effects", 1, kOther, 0, {100, 101, 300}},
        {"a reads as the target", 0, kTarget, 0, {200}},
        {"a's count grew", 0, kCount, 4, {100, 101, 102}},
        {"a's count grew past 32 bits of room", 0, kCount, 0xFFFFFFFFu, {100, 101, 102}},
        {"b's count grew", 1, kCount, 3, {100, 101, 200}},
        {"a's count shrank", 0, kCount, 1, {100, 200}},
        {"a's count shrank to 0", 0, kCount, 0, {200}},
    };
    // Filled by the first row and compared with in all the others, so the unchanged row has to
    // stay at the top of the table.
    std::vector<std::string> unchangedCalls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t* a = Source(4, 2, 100);
        std::uint8_t* b = Source(3, 1, 200);
        std::uint8_t* other = Source(4, 4, 300);
        // Four entries for three checked effects, so a write past the limit lands in a real record
        // and is reported.
        std::uint8_t* target = Target(4);
        std::uint8_t* changed = c.changed == 0 ? a : b;
        ScriptValue args[] = {Obj(target), host.SpellArrayCell({a, b}), host.FloatArrayCell({1, 1}),
                              host.FloatArrayCell({1, 1}), host.FloatArrayCell({1, 1})};
        // Stands in for the host's answer when a handle is resolved; usual is the pointer the host
        // would have given.
        std::function<void*(void*)> answer = [&](void* usual) -> void* {
            switch (c.answer) {
                case kNone: case kAll: return nullptr;
                case kOther: return other;
                case kTarget: return target;
                // The count changes at the moment of the second resolution, after the room check
                // and before the entries are copied, while the pointer stays the same.
                case kCount: PutU32(changed, spell_at::kEffectCount, c.newCount); return usual;
            }
            return usual;
        };
        // The 1 selects the second resolution of this handle, so the first, on which the room
        // check relies, is still answered as usual.
        if (c.answer >= 0) host.Faults().resolutions.push_back({host.HandleOf(changed), 1, answer});
        if (c.answer == kAll) host.Faults().resolutions.push_back({host.HandleOf(b), 1, answer});
        // Snapshot and call log are reset only after the spells and argument cells exist, so both
        // cover the merge and nothing else.
        SnapAll();
        host.ClearCalls();

        const std::uint32_t k = static_cast<std::uint32_t>(c.merged.size());
        // Every merged effect has the special code 20, so the result equals the number merged,
        // from 0 to 3.
        EXPECT_EQ(Merge(args[0], args[1], args[2], args[3], args[4], 1.0f), k == 1 ? 1u : k);
        // Each entry keeps its cost of 5 because all factors are 1, so the total shows again how
        // many entries were counted.
        EXPECT_EQ(U32(target, spell_at::kMagickaCost), 5 * k);
        for (std::uint32_t i = 0; i < k; ++i) EXPECT_EQ(F32(EntryOf(target, i), entry_at::kMagnitude), c.merged[i]) << i;

        // The host saw the same calls as for unchanged sources.
        std::vector<std::string> calls;
        for (const testhost::Call& call : host.Calls()) calls.push_back(call.routine);
        if (c.answer < 0) unchangedCalls = calls;
        // Names and order must match, so a source that has changed causes no additional host call
        // and leaves none out.
        EXPECT_EQ(calls, unchangedCalls);

        // Only the target's merged entries and written fields changed, and the
        // count the test itself changed.
        for (std::size_t r = 0; r < records_.size(); ++r) {
            const std::vector<long> diff = host.Changed(records_[r], snaps_[r]);
            if (diff.empty()) continue;
            std::vector<long> unexpected;
            for (long offset : diff) {
                bool allowed = false;
                if (records_[r] == target) {
                    for (std::uint32_t w : {spell_at::kMergeFlag, spell_at::kMagickaCost, spell_at::kSpellType, spell_at::kCastTime, spell_at::kCastType, spell_at::kDelivery, spell_at::kPerk})
                        allowed |= offset >= static_cast<long>(w) && offset < static_cast<long>(w + 4);
                }
                // Only the first k entries are excused. The fourth entry, and any checked place
                // that stayed unused, must be unchanged.
                for (std::uint32_t i = 0; i < k; ++i) allowed |= records_[r] == EntryOf(target, i);
                // This write came from the answer function above and not from MergeSpells.
                if (c.answer == kCount && records_[r] == changed)
                    allowed |= offset >= static_cast<long>(spell_at::kEffectCount) && offset < static_cast<long>(spell_at::kEffectCount + 4);
                if (!allowed) unexpected.push_back(offset);
            }
            EXPECT_EQ(unexpected, std::vector<long>{}) << "record " << r;
        }
        // The stored functions refer to locals of this iteration, so they must be gone before the
        // next one. The record of resolutions seen is cleared too, so that counting starts afresh.
        host.Faults().resolutions.clear();
        host.Faults().resolutionsSeen.clear();
    }
}

// ---------------------------------------------------------------- host calls

TEST_F(MergeSpells, MergingAllocatesNothingAndCallsTheHostPerSourceOnly) {
    std::uint8_t* effect = Effect({.extraFactorGate = 1});
    // Merges one source with the given number of effects and returns how many host calls that
    // took.
    auto callsFor = [&](std::size_t effects) {
        std::vector<std::uint8_t*> entries;
        for (std::size_t i = 0; i < effects; ++i) entries.push_back(NewEntry({.effect = effect}));
        std::uint8_t* source = Spell(entries);
        std::uint8_t* target = Target(effects);
        // The argument cells are made before the log is cleared, so that building them is not
        // counted.
        ScriptValue args[] = {Obj(target), host.SpellArrayCell({source}), host.FloatArrayCell({2}),
                              host.FloatArrayCell({1.5f}), host.FloatArrayCell({1})};
        host.ClearCalls();
        EXPECT_EQ(Merge(args[0], args[1], args[2], args[3], args[4], 2.0f), 1u);
        EXPECT_EQ(host.CountCalls("HostHeapAllocate"), 0u);
        return host.Calls().size();
    };
    const std::size_t one = callsFor(1);
    // The number of sources is the same in both runs, so a single host call per effect would make
    // the count for 64 differ from the count for one.
    EXPECT_EQ(callsFor(64), one);
}
}  // namespace
