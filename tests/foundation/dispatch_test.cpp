// Slot 22 as the VM calls it: how arguments are fetched, where the result
// goes, and how argument cells of another kind reach a function.

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/conversion_cases.h"
#include "tests/support/signatures.h"
#include "testhost/fixture.h"

namespace {

using foundation::Signature;
using foundation::Signatures;

// Sends the registered functions through the simulated host's Dispatch and judges them by what the
// host saw: the record of its routines, the result cell, or the fields a setter stored in a form.
// ArgumentAccess reduces the record to the two fetching routines, so the test that uses it clears
// the record before each dispatch and then compares order and values. The tests on conversion go
// through Call instead and read the stored word back from the form's memory.
class Dispatch : public testhost::PluginTest {
protected:
    // Keeps the order in which the calls were made: entry 0 should be the base lookup and entry 1
    // + i the fetch of argument i.
    std::vector<testhost::Call> ArgumentAccess() const {
        std::vector<testhost::Call> out;
        for (const testhost::Call& c : host.Calls())
            if (c.routine == "HostArgBaseIndex" || c.routine == "HostArgValueAt") out.push_back(c);
        return out;
    }
    static const char* Text(const ScriptValue& cell) { return reinterpret_cast<const char*>(cell.payload); }
};

TEST_F(Dispatch, EveryFunctionFetchesItsArgumentsOnceInOrder) {
    // A base other than zero tells a function that passes on the host's base from one that passes
    // a constant 0.
    constexpr std::uint32_t kBase = 5;
    for (const Signature& s : Signatures()) {
        SCOPED_TRACE(s.name);
        host.ClearCalls();
        // None in every place is enough here, because the fetches are what is checked; a function
        // given no form must still fetch all its arguments and answer.
        const std::vector<ScriptValue> args(s.params.size(), None());
        // The result cell starts as Int 0x1234, so a function without a result has to clear both
        // words to pass the zero checks below.
        testhost::Host::DispatchResult r = host.Dispatch(Fn(s.name), args, Int(0x1234), kBase);
        EXPECT_TRUE(r.answered);

        const auto access = ArgumentAccess();
        // The base lookup is expected even from a function without parameters. SetLightRadius,
        // with two, must give three entries.
        ASSERT_EQ(access.size(), 1 + s.params.size());
        ASSERT_EQ(access[0].routine, "HostArgBaseIndex");
        // Each fetch must be handed the same list and frame as the base lookup, which is why they
        // are taken from that call.
        const std::uint64_t list = access[0].args[0], frame = access[0].args[1];
        for (std::size_t i = 0; i < s.params.size(); ++i) {
            EXPECT_EQ(access[1 + i].routine, "HostArgValueAt");
            EXPECT_EQ(access[1 + i].args, (std::vector<std::uint64_t>{list, frame, i, kBase})) << "argument " << i;
        }

        // A form result matches neither branch, so its type word is not checked here.
        const std::string result = s.result;
        if (result == "none") {
            EXPECT_EQ(r.result.type, 0u);
            EXPECT_EQ(r.result.payload, 0u);
        } else if (result == "Int" || result == "Float" || result == "String") {
            EXPECT_EQ(r.result.type, foundation::TypeWord(s.result));
        }
        host.ReleaseCell(&r.result);
    }
}

TEST_F(Dispatch, ArgumentsComeFromTheHostsPosition) {
    for (std::uint32_t base : {0u, 1u, 9u}) {
        SCOPED_TRACE(base);
        // The answer may not depend on where the arguments sit: "ff" must give 255 at base 0, 1
        // and 9 alike.
        testhost::Host::DispatchResult hex = host.Dispatch(Fn("HexString2Int"), {Str("ff")}, None(), base);
        EXPECT_EQ(hex.result.type, 3u);
        EXPECT_EQ(hex.result.payload, 255u);
        testhost::Host::DispatchResult cut = host.Dispatch(Fn("StringDecimals"), {Str("3.14159"), Int(2)}, None(), base);
        ASSERT_EQ(cut.result.type, 2u);
        EXPECT_STREQ(Text(cut.result), "3.14");
    }
}

TEST_F(Dispatch, EachArgumentIsReadBeforeTheNextIsFetched) {
    Call("StringDecimals", {Str("2.75"), Int(1)});
    std::vector<std::string> order;
    for (const testhost::Call& c : host.Calls()) {
        if (c.routine == "HostArgValueAt") order.push_back("argument " + std::to_string(c.args[2]));
        // The text is compared so that the later assignment of the result, "2.7" here, is not
        // counted as a read of the argument.
        if (c.routine == "StringRefAssign" && c.text == "2.75") order.push_back("text read");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"argument 0", "text read", "argument 1"}));
}

// Whatever the result cell held is given up before the result is stored.
TEST_F(Dispatch, ResultCellIsReleasedThenOverwritten) {
    std::uint8_t* light = host.NewForm(testhost::form_code::kLight, 0x100, 0x0100AA01);
    std::uint8_t* spell = host.NewForm(testhost::form_code::kSpell, 0x100, 0x0100AA02);
    testhost::PutF32(spell, testhost::spell_at::kChargeTime, 2.5f);
    // Arguments are made afresh for every call: the VM releases them after it.
    struct Function {
        const char* name;
        std::function<std::vector<ScriptValue>()> args;
        ScriptTypeId type;
        // A Float result is compared by its bits; 2.5 is 0x40200000.
        std::uint32_t payload;  // checked unless the result is a String
    };
    // No argument equals a cell held below, so the release of an argument cannot be taken for the
    // release of the held value: SetLightRadius gets Int 5 while the held Int is 7.
    const Function functions[] = {
        {"SetLightRadius", [&] { return std::vector{None(), Int(5)}; }, 0, 0},
        {"HexString2Int", [&] { return std::vector{Str("7f")}; }, 3, 0x7F},
        {"GetSpellChargeTime", [&] { return std::vector{Obj(spell)}; }, 4, std::bit_cast<std::uint32_t>(2.5f)},
        {"StringDecimals", [&] { return std::vector{Str("1.5"), Int(0)}; }, 2, 0},
    };
    for (const Function& fn : functions) {
        SCOPED_TRACE(fn.name);
        ScriptObjectIdentity* identity = host.IdentityFor(light);
        struct Held {
            const char* name;
            ScriptValue cell;
        };
        // Made again for each function, since a dispatch gives up the string, object or array that
        // a held cell refers to.
        const Held held[] = {
            {"Int", Int(7)},
            {"Float", Float(-3.5f)},
            {"String", Str("old text")},
            {"object", Obj(light)},
            {"Float array", host.FloatArrayCell({1.0f, 2.0f})},
        };
        for (const Held& h : held) {
            SCOPED_TRACE(h.name);
            // Counted once the held cells exist, so the cell's own reference is included and the
            // count must fall by exactly one.
            const std::uint32_t countBefore = host.CountOf(identity);
            const std::size_t arraysBefore = host.LiveArrays();
            host.ClearCalls();
            testhost::Host::DispatchResult r = host.Dispatch(Fn(fn.name), fn.args(), h.cell);
            EXPECT_TRUE(r.answered);
            std::size_t releases = 0;
            // The recorded arguments after the cell's address are its type and payload at the
            // moment of release, before the new result replaces them.
            for (const testhost::Call& c : host.CallsTo("ScriptValueRelease"))
                if (c.args[1] == h.cell.type && c.args[2] == h.cell.payload) ++releases;
            EXPECT_EQ(releases, 1u) << "the held value was not released exactly once";
            EXPECT_EQ(r.result.type, fn.type);
            if (fn.type == 2) {
                ASSERT_NE(Text(r.result), nullptr);
                EXPECT_STREQ(Text(r.result), "1");
            } else {
                EXPECT_EQ(r.result.payload, fn.payload);
            }
            // Basic and array codes are small numbers, while an object's type word is the address
            // of its class info, so a value above 15 means an object.
            if (h.cell.type > 15) {
                EXPECT_EQ(host.CountOf(identity), countBefore - 1) << "the object was not given up";
            }
            if (h.cell.type == 14) {
                EXPECT_EQ(host.LiveArrays(), arraysBefore - 1) << "the array was not given up";
            }
            host.ReleaseCell(&r.result);
        }
    }
}

// An Int parameter given a cell of another kind, seen in the spell type word
// SetSpellType stores; a Float parameter likewise, in the cast time. The DLL's
// compiler does these conversions, so the unit test's table runs here too.
TEST_F(Dispatch, IntParameterConvertsOtherCells) {
    std::uint8_t* spell = host.NewForm(testhost::form_code::kSpell, testhost::spell_at::kSize, 0x0100BB01);
    for (const conversion::Case& c : conversion::IntCases()) {
        SCOPED_TRACE(c.name);
        // The filler shows whether the setter stored anything: a field left alone would still read
        // 0xCDCDCDCD.
        testhost::PutU32(spell, testhost::spell_at::kSpellType, 0xCDCDCDCD);
        Call("SetSpellType", {Obj(spell), conversion::MakeCell(host, c)});
        EXPECT_EQ(testhost::U32(spell, testhost::spell_at::kSpellType), c.want);
    }
}

TEST_F(Dispatch, FloatParameterConvertsOtherCells) {
    std::uint8_t* spell = host.NewForm(testhost::form_code::kSpell, testhost::spell_at::kSize, 0x0100BB03);
    for (const conversion::Case& c : conversion::FloatCases()) {
        SCOPED_TRACE(c.name);
        testhost::PutU32(spell, testhost::spell_at::kCastTime, 0xCDCDCDCD);
        Call("SetSpellCastTime", {Obj(spell), conversion::MakeCell(host, c)});
        // Compared as a 32-bit word, which tells apart values that are equal as floats, such as
        // 0.0 and -0.0. The float is read only for the message.
        EXPECT_EQ(testhost::U32(spell, testhost::spell_at::kCastTime), c.want) << testhost::F32(spell, testhost::spell_at::kCastTime);
    }
}

}  // namespace
