// Every input the compiler refuses: a message naming file, line and column
// and what was expected, a non-zero exit, and no output file, not even an
// older compiled file left from an earlier run.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

using namespace papyrus_test;

struct Case {
    const char* name;
    std::string text;
    const char* at;        // line:column
    const char* fragment;  // a part of the message
};

std::string ManyStrings() {
    // Strings 0-3 are hidden, conditional, T and the empty text; each
    // function adds its name and its doc, the first one also None. The name
    // of function 32765, on line 32767, would be string 65535.
    std::string text = "Scriptname T\n";
    for (int i = 0; i < 32767; ++i)
        text += "Function F" + std::to_string(i) + "() native {D" + std::to_string(i) + "}\n";
    return text;
}

const std::vector<Case> kCases = {
    {"function with a body", "Scriptname T\nInt Function F() global native\n  Return 1\nEndFunction\n", "3:3",
     "expected a function declaration, found 'Return': statements belong in a function body"},
    {"EndFunction", "Scriptname T\nFunction F() native\nEndFunction\n", "3:1", "a native function has no body"},
    {"not native", "Scriptname T\nInt Function F() global\n  Return 1\nEndFunction\n", "2:14", "'F' is not Native"},
    {"Event", "Scriptname T\nEvent OnInit()\nEndEvent\n", "2:1", "an Event cannot be compiled"},
    {"Property", "Scriptname T\nInt Property Count Auto\n", "2:5", "a Property cannot be compiled"},
    {"variable", "Scriptname T\nFloat[] list\n", "2:9", "a variable cannot be compiled"},
    {"State", "Scriptname T\nState Busy\nEndState\n", "2:1", "a State block cannot be compiled"},
    {"Auto State", "Scriptname T\nAuto State Busy\nEndState\n", "2:1", "a State block cannot be compiled"},
    {"Import", "Scriptname T\nImport Utility\n", "2:1", "Import cannot be compiled"},
    {"reserved word as a function name", "Scriptname T\nFunction Self() native\n", "2:10",
     "expected the function's name, found the reserved word 'Self'"},
    {"reserved word as a parameter name", "Scriptname T\nFunction F(Int While) native\n", "2:16",
     "expected the parameter's name, found the reserved word 'While'"},
    {"reserved word as the script name", "Scriptname Native\n", "1:12", "expected the script's name, found the reserved word"},
    {"duplicate function, other case", "Scriptname T\nFunction Go() native\nInt Function GO() native\n", "3:14",
     "function 'GO' is already declared at line 2, column 10"},
    {"duplicate parameter, other case", "Scriptname T\nFunction F(Int aiN, Float AIN) native\n", "2:27",
     "parameter 'AIN' is already declared at line 2, column 16"},
    {"unknown script flag", "Scriptname T Hiden\n", "1:14", "unknown script flag 'Hiden': expected Hidden or Conditional"},
    {"unknown function flag", "Scriptname T\nFunction F() native Globel\n", "2:21",
     "unknown function flag 'Globel': expected Global or Native"},
    {"flag given twice", "Scriptname T\nFunction F() native global NATIVE\n", "2:28", "flag 'NATIVE' is given twice"},
    {"unterminated doc comment", "Scriptname T\nFunction F() native\n{ Never\n closed\n", "3:1",
     "unterminated doc comment: expected '}'"},
    {"unterminated block comment", "Scriptname T\n;/ open\nFunction F() native\n", "2:1",
     "unterminated block comment: expected '/;'"},
    {"a number as a type", "Scriptname T\nFunction F(5 a) native\n", "2:12", "expected a parameter type"},
    {"a keyword as a type", "Scriptname T\nFunction F(Event a) native\n", "2:12", "expected a parameter type"},
    {"None as a return type", "Scriptname T\nNone Function F() native\n", "2:1", "expected a return type"},
    {"unclosed array type", "Scriptname T\nFunction F(Int[ a) native\n", "2:17", "expected ']'"},
    {"no Scriptname line", "Function F() native\n", "1:1", "expected the 'Scriptname' line first"},
    {"second Scriptname line", "Scriptname T\nScriptname U\n", "2:1", "a second Scriptname line"},
    {"misplaced doc comment", "Scriptname T\n{one}\n{two}\n", "3:1", "a doc comment belongs right after"},
    {"Int default of another type", "Scriptname T\nFunction F(Int a = 1.5) native\n", "2:20", "expected an Int as the default"},
    {"Int default too large", "Scriptname T\nFunction F(Int a = 2147483648) native\n", "2:20", "does not fit in an Int"},
    {"object default other than None", "Scriptname T\nFunction F(Spell a = 0) native\n", "2:22", "expected None as the default"},
    {"parameter without default after one with", "Scriptname T\nFunction F(Int a = 1, Int b) native\n", "2:27",
     "needs a default value"},
    {"text after a continuation", "Scriptname T\nFunction F() \\ native\n", "2:16", "expected the end of the line after '\\'"},
    {"non-ASCII doc comment", "Scriptname T\n{caf\xC3\xA9}\n", "2:5", "plain ASCII text only"},
    {"unexpected character", "Scriptname T\nFunction F() native + 1\n", "2:21", "unexpected character '+'"},
    {"doc comment too long", "Scriptname T\n{" + std::string(65536, 'x') + "}\n", "2:1", "at most 65535 bytes"},
    {"more than 65535 strings", ManyStrings(), "32767:10", "more than 65535 distinct"},
};

TEST(RefusedInput, EachCaseNamesThePlaceAndWritesNoFile) {
    TempDir dir;
    const fs::path input = dir.path() / "T.psc";
    const fs::path output = dir.path() / "out" / "T.pex";
    for (const Case& c : kCases) {
        WriteText(input, c.text);
        WriteText(output, "\xFA\x57\xC0\xDE an older compiled file");
        const ToolRun run = Compile(input, output, "1797552000");
        EXPECT_NE(run.exitCode, 0) << c.name;
        const std::string where = input.string() + ":" + c.at + ": error: ";
        EXPECT_NE(run.messages.find(where), std::string::npos) << c.name << ": expected " << where << "\n" << run.messages;
        EXPECT_NE(run.messages.find(c.fragment), std::string::npos) << c.name << ": expected " << c.fragment << "\n"
                                                                     << run.messages;
        EXPECT_FALSE(fs::exists(output)) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 0) << c.name;
    }
}

TEST(RefusedInput, UsageErrorsWriteNoFile) {
    TempDir dir;
    const fs::path output = dir.path() / "T.pex";
    WriteText(dir.path() / "T.psc", "Scriptname T\n");
    EXPECT_NE(Compile(dir.path() / "missing.psc", output).exitCode, 0);
    EXPECT_FALSE(fs::exists(output));
    const ToolRun badEpoch = Compile(dir.path() / "T.psc", output, "yesterday");
    EXPECT_NE(badEpoch.exitCode, 0);
    EXPECT_NE(badEpoch.messages.find("SOURCE_DATE_EPOCH"), std::string::npos) << badEpoch.messages;
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
