// The functions besides MergeSpells whose results could depend on the calling
// thread's floating-point state, run in every state a game thread may have:
// GetSpellSound's cost comparisons, Float parameters given an Int cell, and
// the Float getters and setters with signalling NaNs and subnormals. Each
// call gives the bits it gives in the test programs' own state (written out
// here), nothing traps, and the thread gets its state back unchanged.

#include <cstdint>
#include <functional>
#include <vector>

#include "testhost/fp_states.h"
#include "tests/support/spells.h"

namespace {
using namespace spells;
using testhost::FpCall;
using testhost::kArgumentsBypassX87;

constexpr std::uint32_t kSignallingNaN = 0x7F800001;
constexpr std::uint32_t kNegativeSignallingNaN = 0xFFA00001;
constexpr std::uint32_t kQuietNaN = 0x7FC00000;
constexpr std::uint32_t kSmallestSubnormal = 0x00000001;
constexpr std::uint32_t kLargestSubnormal = 0x007FFFFF;

// What one call shows: its result cell and one word it may write.
struct Outcome {
    std::uint32_t type = 0;
    std::uint32_t payload = 0;
    std::uint32_t word = 0;
    bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << std::hex << "result type " << o.type << " payload 0x" << o.payload << ", word 0x" << o.word << std::dec;
}

class FunctionsFpState : public SpellTest {
protected:
    // One call: the function, its arguments, and the word it reads or writes.
    struct Prepared {
        const char* function;
        std::vector<ScriptValue> args;
        const std::uint8_t* record = nullptr;
        std::uint32_t offset = 0;
    };
    struct Case {
        const char* name;
        std::function<Prepared()> prepare;  // run afresh for every state
        Outcome expected;
        bool floatArgument = false;  // passes a Float cell whose bits the x87 would change
    };

    Outcome Run(const Case& c, const testhost::FpThreadState& ts) {
        Prepared p = c.prepare();
        const FpCall call = testhost::DispatchInFpState(host, Fn(p.function), std::move(p.args), ts.state);
        EXPECT_TRUE(call.dispatch.answered);
        testhost::ExpectStateGivenBack(call);
        Outcome o{call.dispatch.result.type, call.dispatch.result.payload, 0};
        if (p.record) o.word = testhost::U32(p.record, p.offset);
        ScriptValue result = call.dispatch.result;
        host.ReleaseCell(&result);
        return o;
    }

    // A spell whose entries have the given cost bits; entry i's magic effect
    // lists sound 0x5000 + i under key 1.
    std::uint8_t* SpellOfCosts(const std::vector<std::uint32_t>& costs) {
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < costs.size(); ++i) {
            Entry e;
            e.effect = NewMagicEffect({{1, NewSound(0x5000 + static_cast<std::uint32_t>(i))}});
            entries.push_back(e);
        }
        std::uint8_t* spell = NewSpell(entries);
        // Put as bits: an unoptimised build would move a float through the x87.
        for (std::uint32_t i = 0; i < costs.size(); ++i) testhost::PutU32(EntryAt(spell, i), entry_at::kCost, costs[i]);
        return spell;
    }

    // GetSpellSound over entries of the given cost bits: the sound it answers.
    Case Sound(const char* name, std::vector<std::uint32_t> costs, std::uint32_t sound) {
        return {name, [this, costs] { return Prepared{"GetSpellSound", {Obj(SpellOfCosts(costs)), Int(1)}}; },
                {script_type::kInt, sound, 0}};
    }
    // SetSpellCastTime given an Int cell: the float it stores.
    Case CastTimeOfInt(const char* name, std::uint32_t integer, std::uint32_t bits) {
        return {name,
                [this, integer] {
                    std::uint8_t* spell = NewSpell({});
                    return Prepared{"SetSpellCastTime", {Obj(spell), Int(integer)}, spell, spell_at::kCastTime};
                },
                {script_type::kNone, 0, bits}};
    }
    // SetSpellType given a Float cell of `bits`: the Int it stores, truncated.
    Case TypeOfFloat(const char* name, std::uint32_t bits, std::uint32_t stored) {
        return {name,
                [this, bits] {
                    std::uint8_t* spell = NewSpell({});
                    return Prepared{"SetSpellType", {Obj(spell), FloatOfBits(bits)}, spell, spell_at::kSpellType};
                },
                {script_type::kNone, 0, stored}};
    }
    // The three Float getters over a field holding `bits`: the Float they answer.
    Case ChargeTime(const char* name, std::uint32_t bits) {
        return {name,
                [this, bits] {
                    std::uint8_t* spell = NewSpell({});
                    testhost::PutU32(spell, spell_at::kChargeTime, bits);
                    return Prepared{"GetSpellChargeTime", {Obj(spell)}};
                },
                {script_type::kFloat, bits, 0}};
    }
    Case EffectCost(const char* name, std::uint32_t bits) {
        return {name,
                [this, bits] {
                    return Prepared{"GetSpellNthMagicEffectCost", {Obj(SpellOfCosts({0x3F800000, bits})), Int(1)}};
                },
                {script_type::kFloat, bits, 0}};
    }
    Case Movement(const char* name, std::uint32_t bits) {
        return {name,
                [this, bits] {
                    std::uint8_t* form = host.NewForm(kForm, 0x60, 0x0007E1A1);
                    std::uint8_t* movement = host.MakeMovementType(form, testhost::movement_at::kSize);
                    testhost::PutU32(movement, testhost::movement_at::kTable + 4 * 3, bits);  // row 1, column 1
                    return Prepared{"GetMovementType", {Obj(form), Int(1), Int(1)}};
                },
                {script_type::kFloat, bits, 0}};
    }
    // SetSpellChargeTime given a Float cell of `bits`: the word it stores.
    Case ChargeTimeSet(const char* name, std::uint32_t bits) {
        return {name,
                [this, bits] {
                    std::uint8_t* spell = NewSpell({});
                    return Prepared{"SetSpellChargeTime", {Obj(spell), FloatOfBits(bits)}, spell, spell_at::kChargeTime};
                },
                {script_type::kNone, 0, bits},
                true};
    }
};

TEST_F(FunctionsFpState, GiveTheSameBitsInEveryThreadState) {
    const Case cases[] = {
        // The running maximum starts at 0: a subnormal cost beats it, and the
        // pick moves to the later entry only because the comparison sees it.
        Sound("sound: a subnormal cost after 0", {0x00000000, kSmallestSubnormal}, 0x5001),
        Sound("sound: the largest subnormal after -0", {0x80000000, kLargestSubnormal}, 0x5001),
        // A NaN never compares greater; a thread with invalid unmasked must not trap on it.
        Sound("sound: quiet and signalling NaN costs before 2", {kQuietNaN, kSignallingNaN, 0x40000000}, 0x5002),
        // 2.5 truncates to 2 (inexact), so 2.75 takes over; 3e9 goes the wide way.
        Sound("sound: fractional and wide costs", {0x40200000, 0x40300000, 0x4F32D05E, 0x4F32D05E}, 0x5002),
        Sound("sound: an infinite cost", {0x3F800000, 0x7F800000, 0x40000000}, 0x5002),
        // Integers of more than 24 significant bits round to the nearest float, ties to even.
        CastTimeOfInt("cast time: 2^24 + 1", 16777217, 0x4B800000),
        CastTimeOfInt("cast time: 2^24 + 3", 16777219, 0x4B800002),
        CastTimeOfInt("cast time: -(2^24 + 3)", static_cast<std::uint32_t>(-16777219), 0xCB800002),
        CastTimeOfInt("cast time: 2^25 + 3", 33554435, 0x4C000001),
        CastTimeOfInt("cast time: 123456789", 123456789, 0x4CEB79A3),
        CastTimeOfInt("cast time: the largest Int", 0x7FFFFFFF, 0x4F000000),
        CastTimeOfInt("cast time: the smallest Int", 0x80000000, 0xCF000000),
        CastTimeOfInt("cast time: 2^24 - 1", 16777215, 0x4B7FFFFF),
        // Floats given for an Int truncate toward zero to the low 32 bits of
        // the 64-bit integer, and raise no flag: 2.5 is inexact, a subnormal
        // denormal, a NaN invalid.
        TypeOfFloat("spell type: 2.5", 0x40200000, 2),
        TypeOfFloat("spell type: -3.75", 0xC0700000, 0xFFFFFFFD),
        TypeOfFloat("spell type: 0.999", 0x3F7FBE77, 0),
        TypeOfFloat("spell type: smallest subnormal", kSmallestSubnormal, 0),
        TypeOfFloat("spell type: signalling NaN", kSignallingNaN, 0),
        TypeOfFloat("spell type: -infinity", 0xFF800000, 0),
        TypeOfFloat("spell type: 2^31", 0x4F000000, 0x80000000),
        TypeOfFloat("spell type: 3e9", 0x4F32D05E, 0xB2D05E00),
        TypeOfFloat("spell type: -3e9", 0xCF32D05E, 0x4D2FA200),
        TypeOfFloat("spell type: 2^32 + 2^9", 0x4F800001, 0x00000200),
        TypeOfFloat("spell type: 2^54 + 2^31", 0x5A800001, 0x80000000),
        TypeOfFloat("spell type: 2^55 + 2^32", 0x5B000001, 0),
        TypeOfFloat("spell type: 1e20, past the 64-bit range", 0x60AD78EC, 0),
        // Float results come back as their bits: a signalling NaN stays signalling.
        ChargeTime("charge time: signalling NaN", kSignallingNaN),
        ChargeTime("charge time: negative signalling NaN", kNegativeSignallingNaN),
        ChargeTime("charge time: smallest subnormal", kSmallestSubnormal),
        ChargeTime("charge time: 1.25", 0x3FA00000),
        EffectCost("effect cost: signalling NaN", kSignallingNaN),
        EffectCost("effect cost: largest subnormal", kLargestSubnormal),
        Movement("movement: negative signalling NaN", kNegativeSignallingNaN),
        Movement("movement: smallest subnormal", kSmallestSubnormal),
        ChargeTimeSet("set charge time: signalling NaN", kSignallingNaN),
        ChargeTimeSet("set charge time: smallest subnormal", kSmallestSubnormal),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const testhost::FpThreadState& ts : testhost::kFpThreadStates) {
            if ((ts.needsArgumentsOffX87 || c.floatArgument) && !kArgumentsBypassX87) continue;
            SCOPED_TRACE(ts.name);
            EXPECT_EQ(Run(c, ts), c.expected);
        }
    }
}

}  // namespace
