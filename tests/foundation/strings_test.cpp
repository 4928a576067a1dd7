// HexString2Int and StringDecimals from script values to a script result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testhost/fixture.h"
#include "testhost/plugin.h"

namespace {

// Feeds texts to the two string functions through the script interface and checks the cell that
// comes back. Beyond the value, the tests use the host's call record to see how an argument was
// read and how the result reached its cell, and a page counter to see where a long cut was made.
// Tables give one row per edge case, and each row's name appears in a failure.
class Strings : public testhost::PluginTest {
protected:
    static const char* Text(const ScriptValue& cell) { return reinterpret_cast<const char*>(cell.payload); }
};

TEST_F(Strings, HexString2IntReadsHexLikeScanf) {
    struct Case {
        const char* name;
        const char* text;
        std::uint32_t want;
    };
    // The value is kept modulo 2^32: "123456789" loses its top digit and gives 0x23456789, and
    // "-0x10" is 0 minus 16, or 0xFFFFFFF0. Reading stops at the first character that does not
    // fit, and a text without any digit gives 0, not an error.
    const Case cases[] = {
        {"lower case", "ff", 255},
        {"prefix", "0x1A", 26},
        {"upper-case prefix, mixed digits", "0XaB", 0xAB},
        {"prefix, then a zero digit", "0x0F", 15},
        {"leading blanks", "  7f", 127},
        {"leading tab and line end", "\t\n1F", 31},
        {"all ones", "FFFFFFFF", 0xFFFFFFFF},
        {"minus one", "-1", 0xFFFFFFFF},
        {"negated prefix", "-0x10", 0xFFFFFFF0},
        {"plus sign", "+ff", 255},
        {"nine digits keep the low 32 bits", "123456789", 0x23456789},
        {"sixteen digits", "FEDCBA9876543210", 0x76543210},
        {"stops at the first non-digit", "1g", 1},
        {"prefix alone", "0x", 0},
        {"prefix without digits", "0xg", 0},
        {"empty", "", 0},
        {"blanks only", "   ", 0},
        {"no digit", "zz", 0},
        {"sign alone", "-", 0},
        {"blank after the sign", "- 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptValue r = Call("HexString2Int", {Str(c.text)});
        EXPECT_EQ(r.type, 3u);
        EXPECT_EQ(r.payload, c.want) << '"' << c.text << '"';
    }
}

TEST_F(Strings, HexString2IntTreatsAnArgumentWithoutTextAsEmpty) {
    // The payload of Int 0xFF must be taken neither as the address of a text nor as the number, so
    // the answer is 0 and not 255.
    for (ScriptValue arg : {None(), Int(0xFF)}) {
        SCOPED_TRACE(arg.type);
        // Makes the first assignment found below the one for this argument.
        host.ClearCalls();
        const ScriptValue r = Call("HexString2Int", {arg});
        EXPECT_EQ(r.type, 3u);
        EXPECT_EQ(r.payload, 0u);
        const auto assigns = host.CallsTo("StringRefAssign");
        ASSERT_FALSE(assigns.empty());
        EXPECT_EQ(assigns[0].text, "<null>") << "the argument was read as text";
    }
}

TEST_F(Strings, StringDecimalsCutsAfterThePoint) {
    struct Case {
        const char* name;
        const char* text;
        std::uint32_t decimals;
        const char* want;
    };
    // With the first point at index p, p + 1 + decimals characters are kept, or p when decimals is
    // 0; a leading point with 0 decimals keeps everything. The huge counts guard the sum against
    // wrapping: for "1.25" and 4294967295 it would come to 1 in 32 bits and cut the text to "1",
    // but all of it must stay.
    const Case cases[] = {
        {"two decimals", "3.14159", 2, "3.14"},
        {"no decimals drops the point", "3.14159", 0, "3"},
        {"fewer decimals than asked", "3.1", 5, "3.1"},
        {"exactly the decimals there are", "3.14", 2, "3.14"},
        {"no point, some decimals", "42", 2, "42"},
        {"no point, no decimals", "42", 0, "42"},
        {"only the first point counts", "1.2.3", 1, "1.2"},
        {"ends in its point", "1.", 3, "1."},
        {"ends in its point, no decimals", "1.", 0, "1"},
        {"leading point, no decimals keeps all", ".5", 0, ".5"},
        {"leading point, one decimal", ".5", 1, ".5"},
        {"negative number", "-0.125", 1, "-0.1"},
        {"no rounding", "0.999", 1, "0.9"},
        {"not a number", "abc.def", 1, "abc.d"},
        {"bytes above 0x7F", "\xff\xfe.\xff\xff", 1, "\xff\xfe.\xff"},
        {"empty", "", 4, ""},
        {"decimals -1 keeps all", "1.25", 4294967295u, "1.25"},
        {"decimals -2 keeps all", "12.5", 4294967294u, "12.5"},
        {"decimals -1, leading point", ".5", 4294967295u, ".5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearCalls();
        const ScriptValue r = Call("StringDecimals", {Str(c.text), Int(c.decimals)});
        ASSERT_EQ(r.type, 2u);
        // Even an empty result must have a text here, not a null pointer.
        ASSERT_NE(Text(r), nullptr);
        EXPECT_STREQ(Text(r), c.want) << '"' << c.text << "\" with " << c.decimals;

        // The result is made as a new Ref, then the result cell is assigned from its text.
        const auto constructs = host.CallsTo("StringRefConstruct");
        ASSERT_EQ(constructs.size(), 1u);
        EXPECT_EQ(constructs[0].text, c.want);
        const auto releases = host.CallsTo("ScriptValueRelease");
        const auto assigns = host.CallsTo("StringRefAssign");
        ASSERT_FALSE(releases.empty());
        ASSERT_FALSE(assigns.empty());
        // A cell's payload lies 4 bytes after its start, behind the type word. The last assignment
        // must therefore go to the cell released last, which ties both calls to the result cell.
        EXPECT_EQ(assigns.back().args[0], releases.back().args[0] + 4) << "not the result cell's payload";
        EXPECT_EQ(assigns.back().text, c.want);
    }
}

// Texts no number needs, whose cut is too long to be made on the stack.
TEST_F(Strings, StringDecimalsCutsLongTexts) {
    struct Case {
        std::size_t point, decimals, after;
    };
    // The cuts come to 256, 257, 300 and 70003 characters; the last row keeps its whole text of
    // 70006, since nothing follows the decimals asked for.
    const Case cases[] = {{1, 254, 5}, {1, 255, 5}, {300, 0, 1}, {2, 70000, 1}, {5, 70000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point) + " before the point, " + std::to_string(c.decimals) + " decimals");
        std::string text(c.point, '9');
        text += '.';
        text += std::string(c.decimals + c.after, '1');
        const ScriptValue r = Call("StringDecimals", {Str(text.c_str()), Int(static_cast<std::uint32_t>(c.decimals))});
        ASSERT_EQ(r.type, 2u);
        // With 0 decimals the point goes too, so 300 characters are kept and not 301.
        const std::size_t kept = c.after == 0 ? text.size() : c.decimals == 0 ? c.point : c.point + 1 + c.decimals;
        EXPECT_EQ(std::string(Text(r)), text.substr(0, kept));
    }
}

// The longest cut made on the stack is 255 characters; from 256 on the cut is
// made in pages of the system's own, asked for once per cut, for the cut and
// its terminator, and given back before the call returns.
TEST_F(Strings, StringDecimalsCutsOnTheStackBelow256Characters) {
    testhost::CountPages(true);
    // The values surround two limits: the change from stack to pages at 256, and 4096, where the
    // terminator makes the request 4097 bytes.
    for (const std::size_t cut : {254, 255, 256, 257, 4095, 4096, 4097}) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        std::string text = "7.";
        // "7." and cut - 2 digits make up the part to keep. The "45" behind it makes the text
        // longer than the cut, so something is really cut off.
        text += std::string(cut - 2, '3') + "45";
        // The number of takes keeps growing over the loop, so each cut is measured as a
        // difference.
        const testhost::PageUse before = testhost::Pages();
        const ScriptValue r = Call("StringDecimals", {Str(text.c_str()), Int(static_cast<std::uint32_t>(cut - 2))});
        ASSERT_EQ(r.type, 2u);
        EXPECT_EQ(std::string(Text(r)), text.substr(0, cut));
        const testhost::PageUse after = testhost::Pages();
        EXPECT_EQ(after.takes - before.takes, cut < 256 ? 0u : 1u);
        if (cut >= 256) {
            EXPECT_EQ(after.lastSize, cut + 1);
        }
        EXPECT_EQ(after.held, 0u) << "pages not given back";
    }
    testhost::CountPages(false);
}

TEST_F(Strings, StringDecimalsOfAnArgumentWithoutText) {
    const ScriptValue r = Call("StringDecimals", {None(), Int(2)});
    ASSERT_EQ(r.type, 2u);
    // A result without text and an empty text are both accepted for an argument that had none.
    EXPECT_STREQ(Text(r) ? Text(r) : "", "");
}

}  // namespace
