// The scalar and string members of the conversion family, called directly on
// cells, and the cell assignments under them.

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <string>
#include <vector>

#include "script/value.h"
#include "tests/support/conversion_cases.h"
#include "testhost/fixture.h"

namespace {

using testhost::Word;


// Exercises the ReadArgument and WriteResult overloads and the Assign functions against a
// simulated host. The reading tests convert a cell into a local variable and compare the outcome
// bit for bit or pointer for pointer. The writing tests start from a cell that already holds a
// value, then check both what was stored and which host routines were logged. All of them share
// one host instance, so it is reset before each test, and its list of violations must be empty
// after each.
class Conversion : public ::testing::Test {
protected:
    void SetUp() override { host.Reset(); }
    void TearDown() override { EXPECT_EQ(host.Violations(), std::vector<std::string>{}); }

    // The type word is the address of a class info rather than a small type code, which makes the
    // cell an object. No form is created for the payload, so this cell suits only conversions that
    // ignore it and is not passed to ReleaseCell.
    ScriptValue ObjectLike() { return {Word(host.ClassInfo(testhost::form_code::kSpell)), 0x00ABC000}; }
    static ScriptValue F(float v) { return testhost::Host::FloatCell(v); }
    static ScriptValue I(std::uint32_t v) { return testhost::Host::IntCell(v); }

    testhost::Host& host = testhost::Host::Get();
};

// The cases shared with the dispatch test (tests/support/conversion_cases.h).
TEST_F(Conversion, CellsReadAsInt) {
    for (const conversion::Case& c : conversion::IntCases()) {
        SCOPED_TRACE(c.name);
        ScriptValue cell = conversion::MakeCell(host, c);
        // A recognisable filler: a case that wants 0 still fails if ReadArgument leaves the
        // variable untouched.
        std::uint32_t out = 0xCDCDCDCD;
        ReadArgument(&out, &cell);
        EXPECT_EQ(out, c.want);
        host.ReleaseCell(&cell);
    }
}

// Truncation does not follow the rounding mode in force.
TEST_F(Conversion, FloatToIntTruncatesInEveryRoundingMode) {
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TONEAREST}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(std::fesetround(mode), 0);
        std::uint32_t up = 0, down = 0, half = 0;
        // Each value would give itself away under some mode: rounding up turns 3.99 into 4 and 2.5
        // into 3, rounding down turns -3.99 into -4.
        const ScriptValue a = F(3.99f), b = F(-3.99f), c = F(2.5f);
        ReadArgument(&up, &a);
        ReadArgument(&down, &b);
        ReadArgument(&half, &c);
        // The mode belongs to the whole thread, so it is put back before the checks; no statement
        // between setting and restoring it can leave the test.
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(up, 3u);
        // -3 as a 32-bit word.
        EXPECT_EQ(down, 0xFFFFFFFDu);
        EXPECT_EQ(half, 2u);
    }
}

TEST_F(Conversion, CellsReadAsFloat) {
    for (const conversion::Case& c : conversion::FloatCases()) {
        SCOPED_TRACE(c.name);
        ScriptValue cell = conversion::MakeCell(host, c);
        float out = 123.0f;
        ReadArgument(&out, &cell);
        // Bits are compared because a NaN is unequal to itself as a float, while -0 and 0 would
        // pass as equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out), c.want) << out;
        host.ReleaseCell(&cell);
    }
}

TEST_F(Conversion, CellsReadAsString) {
    const char* text = host.Intern("some text");
    struct Case {
        const char* name;
        ScriptValue cell;
        const char* want;  // the text assigned; null for none
    };
    // Several non-String cells carry the very address of the text, so only the type can decide
    // that it is not taken.
    const Case cases[] = {
        {"String", {script_type::kString, Word(text)}, text},
        {"String without text", {script_type::kString, 0}, nullptr},
        {"Int", I(Word(text)), nullptr},
        {"None", {script_type::kNone, Word(text)}, nullptr},
        {"object", ObjectLike(), nullptr},
        {"String array", {script_type::kStringArray, Word(text)}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearCalls();
        StringCache::Ref out;
        ReadArgument(&out, &c.cell);
        const auto calls = host.Calls();
        // One assignment is expected in every case: a cell that is no String assigns null instead
        // of skipping the call.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].routine, "StringRefAssign");
        EXPECT_EQ(calls[0].args, std::vector<std::uint64_t>{Word(&out)});
        EXPECT_EQ(calls[0].text, c.want ? c.want : "<null>");
        // Compares addresses, not characters: the Ref must hold the interned copy itself.
        EXPECT_EQ(out.data, c.want ? host.Intern(c.want) : nullptr);
    }
}

// Every assignment hands the cell to the host's release while it still holds
// the old value, then writes the new one.
TEST_F(Conversion, AssignmentsReleaseFirst) {
    std::uint8_t* form = host.NewForm(testhost::form_code::kSpell, 0x100, 0x0100CC01);
    ScriptObjectIdentity* identity = host.IdentityFor(form);
    struct Case {
        const char* name;
        void (*assign)(ScriptValue*);
        ScriptTypeId type;
        std::uint32_t payload;  // for a String: checked as text below
    };
    const Case cases[] = {
        {"None", [](ScriptValue* v) { AssignNone(v); }, 0, 0},
        {"Int", [](ScriptValue* v) { AssignInt(v, 0xFFFFFFFF); }, 3, 0xFFFFFFFF},
        {"Float", [](ScriptValue* v) { AssignFloat(v, -2.5f); }, 4, std::bit_cast<std::uint32_t>(-2.5f)},
        {"String", [](ScriptValue* v) { AssignString(v, "new"); }, 2, 0},
        {"String from no text", [](ScriptValue* v) { AssignString(v, nullptr); }, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptValue cell = host.ObjectCell(form);
        const ScriptValue held = cell;
        // Counted after the cell is made, so the cell's own reference is included and its release
        // must lower the count by one.
        const std::uint32_t count = host.CountOf(identity);
        host.ClearCalls();
        c.assign(&cell);
        const auto calls = host.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].routine, "ScriptValueRelease");
        // The log holds the type and payload seen at the release, so writing either word before
        // releasing would fail here.
        EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{Word(&cell), held.type, held.payload}));
        EXPECT_EQ(host.CountOf(identity), count - 1) << "the object was not given up";
        EXPECT_EQ(cell.type, c.type);
        if (c.type == script_type::kString) {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[1].routine, "StringRefAssign");
            // The text is assigned in place to the payload word, 4 bytes into the cell, after the
            // type.
            EXPECT_EQ(calls[1].args, std::vector<std::uint64_t>{Word(&cell) + 4});
            // The expected text hangs on the case's name, so renaming the "String" case would make
            // this expect null.
            const char* want = std::string(c.name) == "String" ? "new" : nullptr;
            EXPECT_EQ(calls[1].text, want ? want : "<null>");
            EXPECT_EQ(cell.payload, Word(want ? host.Intern(want) : nullptr));
        } else {
            EXPECT_EQ(calls.size(), 1u);
            EXPECT_EQ(cell.payload, c.payload);
        }
    }
}

TEST_F(Conversion, ResultsAreWrittenWithTheirType) {
    ScriptRegistry* registry = host.Registry();
    // One cell goes through all three writes, from String to Int to Float and back to String, so
    // each write replaces a value of another type.
    ScriptValue cell = host.StringCell("old");

    const std::uint32_t i = 0x80000001;
    WriteResult(&cell, &i, registry);
    EXPECT_EQ(cell.type, 3u);
    EXPECT_EQ(cell.payload, 0x80000001u);

    const float f = 2.5f;
    WriteResult(&cell, &f, registry);
    EXPECT_EQ(cell.type, 4u);
    // 2.5 is 1.25 * 2^1, which gives the exponent field 128 and the bits 0x40200000.
    EXPECT_EQ(cell.payload, 0x40200000u);

    // A String result is assigned from the Ref's text; the Ref stays as it was.
    StringCache::Ref ref;
    ref.data = host.Intern("result");
    const StringCache::Ref copy = ref;
    // Drops the calls of the Int and Float writes, so the counts below cover the String write
    // alone.
    host.ClearCalls();
    WriteResult(&cell, &ref, registry);
    EXPECT_EQ(cell.type, 2u);
    EXPECT_EQ(cell.payload, Word(host.Intern("result")));
    EXPECT_EQ(ref.data, copy.data);
    const auto assigns = host.CallsTo("StringRefAssign");
    ASSERT_EQ(assigns.size(), 1u);
    EXPECT_EQ(assigns[0].args, std::vector<std::uint64_t>{Word(&cell) + 4});
    // The old value is a Float here, and it still goes through the release once.
    EXPECT_EQ(host.CountCalls("ScriptValueRelease"), 1u);
}

}  // namespace
