// The scalar and string members of the conversion family, called directly on
// cells, and the cell assignments under them.

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <limits>
#include <string>
#include <vector>

#include "script/value.h"
#include "testhost/fixture.h"

namespace {

using sim::Word;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class Conversion : public ::testing::Test {
protected:
    void SetUp() override { host.Reset(); }
    void TearDown() override { EXPECT_EQ(host.Violations(), std::vector<std::string>{}); }

    ScriptValue ObjectLike() { return {Word(host.ClassInfo(sim::form_code::kSpell)), 0x00ABC000}; }
    ScriptValue ObjectArrayLike() { return {Word(host.ClassInfo(sim::form_code::kSpell)) | 1u, 0x00ABC000}; }
    static ScriptValue F(float v) { return sim::Host::FloatCell(v); }
    static ScriptValue I(std::uint32_t v) { return sim::Host::IntCell(v); }
    static ScriptValue B(std::uint32_t payload) { return {script_type::kBool, payload}; }

    sim::Host& host = sim::Host::Get();
};

TEST_F(Conversion, CellsReadAsInt) {
    struct Case {
        const char* name;
        ScriptValue cell;
        UInt32 want;
    };
    const Case cases[] = {
        {"Int", I(7), 7},
        {"Int -1", I(0xFFFFFFFF), 0xFFFFFFFF},
        {"Float -1.0 wraps", F(-1.0f), 4294967295u},
        {"Float 3.99", F(3.99f), 3},
        {"Float -3.99", F(-3.99f), 0xFFFFFFFD},
        {"Float -0.5", F(-0.5f), 0},
        {"Float 2^31", F(2147483648.0f), 0x80000000},
        {"Float 1.5 * 2^32", F(6442450944.0f), 0x80000000},
        {"Float 2^32", F(4294967296.0f), 0},
        {"Float 2^32 + 512", F(4294967808.0f), 512},
        {"Float below -2^31", F(-2147483904.0f), 0x7FFFFF00},
        {"Float 2^63", F(9223372036854775808.0f), 0},
        {"Float -2^63", F(-9223372036854775808.0f), 0},
        {"Float NaN", F(kNaN), 0},
        {"Float +inf", F(kInf), 0},
        {"Float -inf", F(-kInf), 0},
        {"Bool true", B(1), 1},
        {"Bool reads its first byte", B(0xFFFFFF00), 0},
        {"Bool with high garbage", B(0x0201), 1},
        {"None with a payload", {script_type::kNone, 5}, 0},
        {"String", host.StringCell("12"), 0},
        {"object", ObjectLike(), 0},
        {"object array", ObjectArrayLike(), 0},
        {"Int array", {script_type::kIntArray, 0x00ABC000}, 0},
        {"unused code 6", {6, 9}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UInt32 out = 0xCDCDCDCD;
        ReadArgument(&out, &c.cell);
        EXPECT_EQ(out, c.want);
    }
}

// Truncation does not follow the rounding mode in force.
TEST_F(Conversion, FloatToIntTruncatesInEveryRoundingMode) {
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TONEAREST}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(std::fesetround(mode), 0);
        UInt32 up = 0, down = 0, half = 0;
        const ScriptValue a = F(3.99f), b = F(-3.99f), c = F(2.5f);
        ReadArgument(&up, &a);
        ReadArgument(&down, &b);
        ReadArgument(&half, &c);
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(up, 3u);
        EXPECT_EQ(down, 0xFFFFFFFDu);
        EXPECT_EQ(half, 2u);
    }
}

TEST_F(Conversion, CellsReadAsFloat) {
    struct Case {
        const char* name;
        ScriptValue cell;
        std::uint32_t wantBits;
    };
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    const Case cases[] = {
        {"Int 7", I(7), bits(7.0f)},
        {"Int -1 is signed", I(0xFFFFFFFF), bits(-1.0f)},
        {"Int 16777217 rounds to even", I(16777217), bits(16777216.0f)},
        {"Int 16777219 rounds to even", I(16777219), bits(16777220.0f)},
        {"Int most negative", I(0x80000000), bits(-2147483648.0f)},
        {"Float keeps its bits", F(2.5f), bits(2.5f)},
        {"Float -0.0 keeps its sign", F(-0.0f), 0x80000000},
        {"Float NaN keeps its payload", {script_type::kFloat, 0x7FC00123}, 0x7FC00123},
        {"Bool true", B(1), bits(1.0f)},
        {"Bool reads its first byte", B(0x0100), 0},
        {"None", {script_type::kNone, 7}, 0},
        {"String", host.StringCell("2.5"), 0},
        {"object", ObjectLike(), 0},
        {"Float array", {script_type::kFloatArray, 0x00ABC000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float out = 123.0f;
        ReadArgument(&out, &c.cell);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out), c.wantBits) << out;
    }
}

TEST_F(Conversion, CellsReadAsString) {
    const char* text = host.Intern("some text");
    struct Case {
        const char* name;
        ScriptValue cell;
        const char* want;  // the text assigned; null for none
    };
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
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].routine, "StringRefAssign");
        EXPECT_EQ(calls[0].args, std::vector<std::uint64_t>{Word(&out)});
        EXPECT_EQ(calls[0].text, c.want ? c.want : "<null>");
        EXPECT_EQ(out.data, c.want ? host.Intern(c.want) : nullptr);
    }
}

// Every assignment hands the cell to the host's release while it still holds
// the old value, then writes the new one.
TEST_F(Conversion, AssignmentsReleaseFirst) {
    std::uint8_t* form = host.NewForm(sim::form_code::kSpell, 0x100, 0x0100CC01);
    ScriptObjectIdentity* identity = host.IdentityFor(form);
    struct Case {
        const char* name;
        void (*assign)(ScriptValue*);
        ScriptTypeId type;
        std::uint32_t payload;  // for a String: checked as text below
    };
    const Case cases[] = {
        {"None", [](ScriptValue* v) { v->AssignNone(); }, 0, 0},
        {"Int", [](ScriptValue* v) { v->AssignInt(0xFFFFFFFF); }, 3, 0xFFFFFFFF},
        {"Float", [](ScriptValue* v) { v->AssignFloat(-2.5f); }, 4, std::bit_cast<std::uint32_t>(-2.5f)},
        {"String", [](ScriptValue* v) { v->AssignString("new"); }, 2, 0},
        {"String from no text", [](ScriptValue* v) { v->AssignString(nullptr); }, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptValue cell = host.ObjectCell(form);
        const ScriptValue held = cell;
        const std::uint32_t count = host.CountOf(identity);
        host.ClearCalls();
        c.assign(&cell);
        const auto calls = host.Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].routine, "ScriptValueRelease");
        EXPECT_EQ(calls[0].args, (std::vector<std::uint64_t>{Word(&cell), held.type, held.payload}));
        EXPECT_EQ(host.CountOf(identity), count - 1) << "the object was not given up";
        EXPECT_EQ(cell.type, c.type);
        if (c.type == script_type::kString) {
            ASSERT_EQ(calls.size(), 2u);
            EXPECT_EQ(calls[1].routine, "StringRefAssign");
            EXPECT_EQ(calls[1].args, std::vector<std::uint64_t>{Word(&cell) + 4});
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
    ScriptValue cell = host.StringCell("old");

    const UInt32 i = 0x80000001;
    WriteResult(&cell, &i, registry);
    EXPECT_EQ(cell.type, 3u);
    EXPECT_EQ(cell.payload, 0x80000001u);

    const float f = 2.5f;
    WriteResult(&cell, &f, registry);
    EXPECT_EQ(cell.type, 4u);
    EXPECT_EQ(cell.payload, 0x40200000u);

    // A String result is assigned from the Ref's text; the Ref stays as it was.
    StringCache::Ref ref;
    ref.data = host.Intern("result");
    const StringCache::Ref copy = ref;
    host.ClearCalls();
    WriteResult(&cell, &ref, registry);
    EXPECT_EQ(cell.type, 2u);
    EXPECT_EQ(cell.payload, Word(host.Intern("result")));
    EXPECT_EQ(ref.data, copy.data);
    const auto assigns = host.CallsTo("StringRefAssign");
    ASSERT_EQ(assigns.size(), 1u);
    EXPECT_EQ(assigns[0].args, std::vector<std::uint64_t>{Word(&cell) + 4});
    EXPECT_EQ(host.CountCalls("ScriptValueRelease"), 1u);
}

}  // namespace
