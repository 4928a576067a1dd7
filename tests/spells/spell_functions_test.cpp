// The spell property, effect and sound functions, called as the VM calls them:
// each setter changes exactly the bytes of its field, a missing spell or a
// position outside the effect list changes nothing, getters read their field.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/spells.h"

namespace spells {
namespace {

using testhost::Word;

// The offsets of the bytes in which two words at the offset differ.
std::vector<long> Diff(long offset, std::uint32_t before, std::uint32_t after) {
    // Byte i of the word sits at offset + i, as the target is little-endian. Going from 0x00000001
    // to 0x00000101 at offset 8 changes only byte 1, so the result is {9}.
    std::vector<long> out;
    for (long i = 0; i < 4; ++i)
        if (((before >> (8 * i)) & 0xFF) != ((after >> (8 * i)) & 0xFF)) out.push_back(offset + i);
    return out;
}

// The changes a call should make: the record's bytes in the diff, or none.
Changes Only(const std::string& record, const std::vector<long>& diff) {
    // Writing the value a field already holds changes no byte, and then no record may be expected
    // at all. This happens when a light is given as magic effect right after None: the field is 0
    // before and after.
    return diff.empty() ? Changes{} : Changes{{record, diff}};
}

using Cell = std::function<ScriptValue()>;

// None takes the spell's place in every call. Getters must still answer with a zero of their own
// type, and setters with None, even though their other arguments are valid.
TEST_F(SpellTest, MissingSpellReadsAsZeroAndChangesNothing) {
    // This spell is never passed to a call. It exists so that a write to the wrong spell would
    // have something to hit.
    NewSpell({{}, {}});
    std::uint8_t* effect = NewMagicEffect({{1, NewSound(0x6001)}});
    std::uint8_t* perk = host.NewForm(kPerk, 0x10);
    enum class Answer { kNone, kInt, kFloat };
    const struct {
        const char* fn;
        std::vector<ScriptValue> rest;
        Answer answer;
    } cases[] = {
        {"GetSpellType", {}, Answer::kInt},
        {"GetSpellCastType", {}, Answer::kInt},
        {"GetSpellDelivery", {}, Answer::kInt},
        {"GetSpellUnk1C", {}, Answer::kInt},
        {"GetSpellChargeTime", {}, Answer::kFloat},
        {"GetSpellNthMagicEffectCost", {Int(0)}, Answer::kFloat},
        {"GetSpellSound", {Int(1)}, Answer::kInt},
        {"SetSpellType", {Int(5)}, Answer::kNone},
        {"SetSpellCastType", {Int(5)}, Answer::kNone},
        {"SetSpellCastTime", {Float(2.5f)}, Answer::kNone},
        {"SetSpellChargeTime", {Float(2.5f)}, Answer::kNone},
        {"SetSpellDelivery", {Int(5)}, Answer::kNone},
        {"SetSpellPerk", {Obj(perk)}, Answer::kNone},
        {"SetMagickaCost", {Int(5)}, Answer::kNone},
        {"SetSpellNthMagicEffect", {Obj(effect), Int(0)}, Answer::kNone},
        {"SetSpellNthMagicEffectMagnitude", {Float(2.5f), Int(0)}, Answer::kNone},
        {"SetSpellNthMagicEffectDuration", {Int(5), Int(0)}, Answer::kNone},
        {"SetSpellNthMagicEffectArea", {Int(5), Int(0)}, Answer::kNone},
        {"SetSpellNthMagicEffectCost", {Float(2.5f), Int(0)}, Answer::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fn);
        // The watch starts afresh for each call, so a reported change belongs to the function
        // named in the trace.
        Watch({{"effect", effect}, {"perk", perk}});
        std::vector<ScriptValue> args{None()};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        const ScriptValue r = Call(c.fn, args, Str("before"));
        switch (c.answer) {
            case Answer::kNone: EXPECT_EQ(r.type, script_type::kNone); break;
            case Answer::kInt: EXPECT_EQ(r.type, script_type::kInt); break;
            case Answer::kFloat: EXPECT_EQ(r.type, script_type::kFloat); break;
        }
        EXPECT_EQ(r.payload, 0u);  // 0, 0.0 (not -0.0) or nothing
        EXPECT_EQ(Changed(), Changes{});
    }
}

TEST_F(SpellTest, GettersReadTheirField) {
    std::uint8_t* spell = NewSpell({{}});
    const struct {
        const char* fn;
        std::uint32_t offset;
        bool isFloat;
    } cases[] = {
        {"GetSpellType", spell_at::kSpellType, false},
        {"GetSpellCastType", spell_at::kCastType, false},
        {"GetSpellDelivery", spell_at::kDelivery, false},
        {"GetSpellUnk1C", spell_at::kUnk1C, false},
        {"GetSpellChargeTime", spell_at::kChargeTime, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fn);
        Watch();
        // Floats are compared as bits too, so both kinds of field can be checked against the raw
        // word in the record.
        const std::uint32_t got = c.isFloat ? FloatBits(c.fn, {Obj(spell)}) : IntResult(c.fn, {Obj(spell)});
        // The wanted value is read from the spell's own memory at the field's offset, so the test
        // does not depend on what NewSpell puts there.
        EXPECT_EQ(got, testhost::U32(spell, c.offset));
        EXPECT_EQ(Changed(), Changes{});
    }
}

// A setter stores its 32 bits unaltered, negative numbers and -0.0 included. An object of the
// wrong form type arrives as no object, so giving a light as perk writes 0 over the old perk
// instead of leaving it in place.
TEST_F(SpellTest, SettersWriteExactlyTheirField) {
    std::uint8_t* spell = NewSpell({{0.5f, 1, 2, nullptr, 3.0f}, {}});
    std::uint8_t* perk = host.NewForm(kPerk, 0x10, 0x0000FE4D);
    std::uint8_t* light = host.NewForm(kLight, 0x80);
    const struct {
        const char* name;
        const char* fn;
        Cell value;
        std::uint32_t offset;
        std::uint32_t want;
    } cases[] = {
        {"type", "SetSpellType", [] { return Int(0x12345678); }, spell_at::kSpellType, 0x12345678},
        {"type -1", "SetSpellType", [] { return Int(kMinusOne); }, spell_at::kSpellType, kMinusOne},
        {"casting type", "SetSpellCastType", [] { return Int(0x23456789); }, spell_at::kCastType, 0x23456789},
        {"delivery", "SetSpellDelivery", [] { return Int(0x3456789A); }, spell_at::kDelivery, 0x3456789A},
        {"magicka cost", "SetMagickaCost", [] { return Int(0x456789AB); }, spell_at::kMagickaCost, 0x456789AB},
        {"magicka cost 0", "SetMagickaCost", [] { return Int(0); }, spell_at::kMagickaCost, 0},
        {"cast time", "SetSpellCastTime", [] { return Float(2.5f); }, spell_at::kCastTime, Bits(2.5f)},
        {"cast time negative", "SetSpellCastTime", [] { return Float(-3.0f); }, spell_at::kCastTime, Bits(-3.0f)},
        {"charge time", "SetSpellChargeTime", [] { return Float(6.5f); }, spell_at::kChargeTime, Bits(6.5f)},
        {"charge time -0.0", "SetSpellChargeTime", [] { return Float(-0.0f); }, spell_at::kChargeTime, 0x80000000u},
        {"perk", "SetSpellPerk", [&] { return Obj(perk); }, spell_at::kPerk, Word(perk)},
        {"perk None", "SetSpellPerk", [] { return None(); }, spell_at::kPerk, 0},
        {"perk again", "SetSpellPerk", [&] { return Obj(perk); }, spell_at::kPerk, Word(perk)},
        {"perk given a light", "SetSpellPerk", [&] { return Obj(light); }, spell_at::kPerk, 0},
    };
    // The rows share one spell and each starts from what the last one left. The row "perk again"
    // is there for this reason: it puts a pointer back after None, so that the light has something
    // to clear.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the call, since the expected bytes depend on the old value: type going from
        // 0x12345678 to -1 changes all four bytes, while a byte equal in both values would not be
        // listed.
        const std::uint32_t before = testhost::U32(spell, c.offset);
        Watch({{"perk", perk}, {"light", light}});
        Set(c.fn, {Obj(spell), c.value()});
        EXPECT_EQ(testhost::U32(spell, c.offset), c.want);
        // The check above proves the value arrived; this one proves that nothing else moved,
        // neither another field of the spell nor the forms passed in.
        EXPECT_EQ(Changed(), Only("spell 0", Diff(c.offset, before, c.want)));
    }
}

TEST_F(SpellTest, IntFieldsAndChargeTimeRoundTrip) {
    std::uint8_t* spell = NewSpell({{}});
    const struct {
        const char* setter;
        const char* getter;
    } ints[] = {{"SetSpellType", "GetSpellType"}, {"SetSpellCastType", "GetSpellCastType"}, {"SetSpellDelivery", "GetSpellDelivery"}};
    for (const auto& c : ints) {
        // These are -1, the most negative int and 0, values that a sign check or clamp on either
        // side would alter.
        for (std::uint32_t v : {kMinusOne, 0x80000000u, 0u}) {
            SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(v));
            Set(c.setter, {Obj(spell), Int(v)});
            EXPECT_EQ(IntResult(c.getter, {Obj(spell)}), v);
        }
    }
    // Bit patterns that a numeric conversion would alter or that compare equal
    // to others: signed zeros, the smallest subnormal, infinities, quiet NaNs
    // with payloads.
    const struct {
        const char* name;
        std::uint32_t bits;
    } charge[] = {
        {"2.5", Bits(2.5f)},          {"-0.0", 0x80000000u},          {"+0.0", 0u},
        {"subnormal", 0x00000001u},   {"largest", 0x7F7FFFFFu},       {"+inf", 0x7F800000u},
        {"-inf", 0xFF800000u},        {"quiet NaN", 0x7FC00001u},     {"negative quiet NaN", 0xFFC12345u},
    };
    for (const auto& c : charge) {
        SCOPED_TRACE(c.name);
        // The cell is made straight from the bits, so no float arithmetic in the test can change a
        // NaN's payload before the setter sees it.
        Set("SetSpellChargeTime", {Obj(spell), FloatOfBits(c.bits)});
        EXPECT_EQ(testhost::U32(spell, spell_at::kChargeTime), c.bits);
        EXPECT_EQ(FloatBits("GetSpellChargeTime", {Obj(spell)}), c.bits);
        // Cast time and charge time are separate fields. No row uses 4.0 as charge time, so a cast
        // time setter that wrote to the wrong one would show in the next read.
        Set("SetSpellCastTime", {Obj(spell), Float(4.0f)});
        EXPECT_EQ(FloatBits("GetSpellChargeTime", {Obj(spell)}), c.bits);
    }
}

// The position is the last argument and counts from 0. Inside the list only the one field of that
// entry changes; outside it the call is ignored, even for a valid spell and value.
TEST_F(SpellTest, EffectSettersWriteOnlyEntryNInsideTheList) {
    std::uint8_t* effect = NewMagicEffect({});
    std::uint8_t* spell = NewSpell({{0.5f, 1, 2, effect, 3.0f}, {1.5f, 3, 4, effect, 5.0f}, {2.5f, 5, 6, effect, 7.0f}});
    std::uint8_t* other = NewMagicEffect({});
    std::uint8_t* light = host.NewForm(kLight, 0x80);
    const struct {
        const char* name;
        const char* fn;
        Cell value;
        std::uint32_t offset;
        std::uint32_t want;
    } cases[] = {
        {"magic effect", "SetSpellNthMagicEffect", [&] { return Obj(other); }, entry_at::kEffect, Word(other)},
        {"magic effect None", "SetSpellNthMagicEffect", [] { return None(); }, entry_at::kEffect, 0},
        {"magic effect given a light", "SetSpellNthMagicEffect", [&] { return Obj(light); }, entry_at::kEffect, 0},
        {"magnitude", "SetSpellNthMagicEffectMagnitude", [] { return Float(3.5f); }, entry_at::kMagnitude, Bits(3.5f)},
        {"magnitude -0.0", "SetSpellNthMagicEffectMagnitude", [] { return Float(-0.0f); }, entry_at::kMagnitude, 0x80000000u},
        {"area", "SetSpellNthMagicEffectArea", [] { return Int(0x00ABCDEF); }, entry_at::kArea, 0x00ABCDEF},
        {"area -1", "SetSpellNthMagicEffectArea", [] { return Int(kMinusOne); }, entry_at::kArea, kMinusOne},
        {"duration", "SetSpellNthMagicEffectDuration", [] { return Int(0x00C0FFEE); }, entry_at::kDuration, 0x00C0FFEE},
        {"duration -1", "SetSpellNthMagicEffectDuration", [] { return Int(kMinusOne); }, entry_at::kDuration, kMinusOne},
        {"cost", "SetSpellNthMagicEffectCost", [] { return Float(12.25f); }, entry_at::kCost, Bits(12.25f)},
    };
    for (const auto& c : cases) {
        // With three entries, 0 and 2 are the first and last valid positions and 3 is the first
        // one past the end. -1 arrives as 0xFFFFFFFF, so a check of the upper bound on a signed
        // number would let it through.
        for (std::uint32_t n : {0u, 2u, 3u, 4u, kMinusOne}) {
            SCOPED_TRACE(std::string(c.name) + ", n " + std::to_string(n));
            const bool inside = n < 3;
            // The old value is read only for a position in the list, as there is no entry to read
            // from otherwise.
            const std::uint32_t before = inside ? testhost::U32(EntryAt(spell, n), c.offset) : 0;
            Watch({{"effect", effect}, {"other effect", other}, {"light", light}});
            Set(c.fn, {Obj(spell), c.value(), Int(n)});
            if (!inside) {
                EXPECT_EQ(Changed(), Changes{});
                continue;
            }
            EXPECT_EQ(testhost::U32(EntryAt(spell, n), c.offset), c.want);
            // Naming the entry in the expected record makes a write to the right field of the
            // wrong entry fail.
            std::string entry = "spell 0 entry ";
            entry += std::to_string(n);
            EXPECT_EQ(Changed(), Only(entry, Diff(c.offset, before, c.want)));
        }
    }
}

// A position outside the list reads as 0.0 with all bits clear, while a negative cost inside it,
// such as -3.0 in entry 2, comes back as it is.
TEST_F(SpellTest, EffectCostIsReadInsideTheListOnly) {
    std::uint8_t* spell = NewSpell({{.cost = 0.5f}, {.cost = 2.0f}, {.cost = -3.0f}});
    Watch();
    for (std::uint32_t n : {0u, 1u, 2u})
        EXPECT_EQ(FloatBits("GetSpellNthMagicEffectCost", {Obj(spell), Int(n)}), testhost::U32(EntryAt(spell, n), entry_at::kCost)) << n;
    for (std::uint32_t n : {3u, 4u, kMinusOne})
        EXPECT_EQ(FloatBits("GetSpellNthMagicEffectCost", {Obj(spell), Int(n)}), 0u) << n;
    // Checked before the setter below runs, because that call changes the record on purpose.
    EXPECT_EQ(Changed(), Changes{});
    Set("SetSpellNthMagicEffectCost", {Obj(spell), Float(12.25f), Int(1)});
    EXPECT_EQ(FloatBits("GetSpellNthMagicEffectCost", {Obj(spell), Int(1)}), Bits(12.25f));
}

// The picks follow an uneven rule: a later entry wins when its cost is above the whole part of the
// best cost so far. For 3.7, 3.2, 3.9 the bar is 3 after the first entry, 3.2 passes it and leaves
// it at 3, and 3.9 passes again, so entry 2 is picked. For 3.0, 3.0 the second is not above 3 and
// entry 0 stays, but for 3.5, 3.5 the second is above 3 and wins.
TEST_F(SpellTest, SpellSoundComesFromTheCostliestEffect) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<float> costs;
        std::uint32_t pick;
    } cases[] = {
        {"3.7, 3.5: above the whole part 3", {3.7f, 3.5f}, 1},
        {"3.7, 4.2", {3.7f, 4.2f}, 1},
        {"4.2, 3.7", {4.2f, 3.7f}, 0},
        {"3.0, 3.0", {3.0f, 3.0f}, 0},
        {"3.5, 3.5", {3.5f, 3.5f}, 1},
        {"3.7, 3.2, 3.9: each above 3", {3.7f, 3.2f, 3.9f}, 2},
        {"5.0, 4.9, 5.5", {5.0f, 4.9f, 5.5f}, 2},
        {"all 0", {0.0f, 0.0f, 0.0f}, 0},
        {"all negative", {-1.0f, -2.0f}, 0},
        {"one entry", {0.0f}, 0},
        {"0, NaN", {0.0f, kNaN}, 0},
        {"1, NaN", {1.0f, kNaN}, 0},
        {"NaN, NaN", {kNaN, kNaN}, 0},
        {"NaN, 2", {kNaN, 2.0f}, 1},
    };
    // NaN is never above the bar, so it cannot replace an earlier entry, and as first entry it
    // does not keep 2.0 from winning. When no cost is above 0, entry 0 is the pick.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < c.costs.size(); ++i) {
            // Each entry gets its own magic effect with one sound under key 7, so the returned id
            // tells which entry was picked: 0x5002 means entry 2.
            const auto id = static_cast<std::uint32_t>(0x5000 + i);
            entries.push_back({.effect = NewMagicEffect({{7, NewSound(id)}}), .cost = c.costs[i]});
        }
        std::uint8_t* spell = NewSpell(entries);
        Watch();
        EXPECT_EQ(IntResult("GetSpellSound", {Obj(spell), Int(7)}), 0x5000 + c.pick);
        EXPECT_EQ(Changed(), Changes{});
    }
}

// Within the picked effect the last sound under the key wins: keys 1, 3, 1 give 0x6003 for key 1,
// not 0x6001. There is no falling back: a last match without a sound gives 0 although 0x6004
// stands before it, and a costliest entry without a magic effect gives 0 although the next entry
// has sounds.
TEST_F(SpellTest, SpellSoundIsTheLastEntryUnderTheKey) {
    std::uint8_t* sounds = NewMagicEffect({{1, NewSound(0x6001)}, {3, NewSound(0x6002)}, {1, NewSound(0x6003)}});
    std::uint8_t* lastSilent = NewMagicEffect({{1, NewSound(0x6004)}, {1, nullptr}});
    const struct {
        const char* name;
        std::uint8_t* spell;
        std::uint32_t key;
        std::uint32_t want;
    } cases[] = {
        {"keys 1, 3, 1: key 1", NewSpell({{.effect = sounds}}), 1, 0x6003},
        {"keys 1, 3, 1: key 3", NewSpell({{.effect = sounds}}), 3, 0x6002},
        {"keys 1, 3, 1: key 2", NewSpell({{.effect = sounds}}), 2, 0},
        {"keys 1, 3, 1: key -1", NewSpell({{.effect = sounds}}), kMinusOne, 0},
        {"last match without sound", NewSpell({{.effect = lastSilent}}), 1, 0},
        {"picked entry without magic effect", NewSpell({{.effect = nullptr, .cost = 5.0f}, {.effect = sounds, .cost = 1.0f}}), 1, 0},
        {"no effects", NewSpell({}), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntResult("GetSpellSound", {Obj(c.spell), Int(c.key)}), c.want);
    }
}

// The two arguments fail differently. A missing or wrong descriptor is stored as 0 and clears the
// field, while a missing or wrong sound leaves nothing to write to, so the call does nothing.
TEST_F(SpellTest, SoundDescriptorIsSetOnSoundsOnly) {
    std::uint8_t* sound = NewSound(0x7001);
    std::uint8_t* descriptor = host.NewForm(kSoundDescriptor, 0x10);
    std::uint8_t* light = host.NewForm(kLight, 0x80);
    const struct {
        const char* name;
        Cell sound;
        Cell descriptor;
        std::uint32_t want;  // the sound's descriptor
        bool changes;
    } cases[] = {
        {"descriptor", [&] { return Obj(sound); }, [&] { return Obj(descriptor); }, Word(descriptor), true},
        {"None descriptor", [&] { return Obj(sound); }, [] { return None(); }, 0, true},
        {"descriptor again", [&] { return Obj(sound); }, [&] { return Obj(descriptor); }, Word(descriptor), true},
        {"a light for the descriptor", [&] { return Obj(sound); }, [&] { return Obj(light); }, 0, true},
        {"None sound", [] { return None(); }, [&] { return Obj(descriptor); }, 0, false},
        {"a light for the sound", [&] { return Obj(light); }, [&] { return Obj(descriptor); }, 0, false},
    };
    // The order of the rows matters: the descriptor is set again after None so that the light
    // given in its place has a pointer to clear.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t before = testhost::U32(sound, testhost::sound_at::kDescriptor);
        // The light is watched as well, so a write into it when it is passed as the sound would be
        // seen.
        Watch({{"sound", sound}, {"descriptor", descriptor}, {"light", light}});
        Set("SetSoundDescriptor", {c.sound(), c.descriptor()});
        EXPECT_EQ(Changed(), c.changes ? Only("sound", Diff(testhost::sound_at::kDescriptor, before, c.want)) : Changes{});
        // For the rows without a valid sound the wanted value means nothing: the sound still holds
        // what the earlier rows left, and only the absence of changes is checked.
        if (c.changes) {
            EXPECT_EQ(testhost::U32(sound, testhost::sound_at::kDescriptor), c.want);
        }
    }
}

}  // namespace
}  // namespace spells
