// Every input the compiler refuses: a message naming file, line and column
// and what is wrong, a non-zero exit, and no output file, not even an older
// compiled file left from an earlier run.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tool_run.h"

namespace {

using namespace papyrus_test;

// One row of the table that the first test walks through. It is a plain aggregate filled with
// braces in this member order. Only imports has a default, so a row that needs no other scripts
// stops after the fragment, and the test then passes no -i.
struct Case {
    // Shown in failure messages only. All rows run inside one test, so this text is what tells a
    // reader which row failed.
    const char* name;
    // Holds the exact bytes of the source file. It is a std::string because some rows are
    // generated and the UTF-16 rows contain zero bytes, which a plain C string would cut short.
    std::string text;
    // Both numbers count from 1. The test puts this text between '(' and '): ' before searching,
    // so the closing parenthesis keeps "2,1" from matching a message at 2,10.
    const char* at;        // line,column
    // Searched for separately from the place, with case respected. It may be any stretch of the
    // message, so a row quotes just the words that tell its fault from others.
    const char* fragment;  // a part of the message
    // Declarations written into an import folder given with -i.
    std::vector<std::pair<std::string, std::string>> imports = {};
};

std::string ManyStrings() {
    // Strings 0-3 are hidden, conditional, T and the empty text; each
    // function adds its name and its doc, the first one also None. The name
    // of function 32765, on line 32767, would be string 65535.
    std::string text = "Scriptname T\n";
    // The F and D prefixes keep a function's name and doc distinct, so each adds a string of its
    // own. The loop ends with F32766, one function past the first that no longer fits; a lower
    // bound than 32766 would leave out the refused one.
    for (int i = 0; i < 32767; ++i)
        text += "Function F" + std::to_string(i) + "() native {D" + std::to_string(i) + "}\n";
    return text;
}

std::string ManyFunctions() {
    std::string text = "Scriptname T\n";
    // The 100000 distinct names are also more than the 65535 strings allowed. The row therefore
    // also fixes that the function count is reported at that place, whatever the string table
    // would say.
    for (int i = 0; i < 100000; ++i) text += "Function F" + std::to_string(i) + "()\nEndFunction\n";
    return text;
}

// A body: the script header, then lines inside Function F().
std::string InF(const std::string& body) { return "Scriptname T\nFunction F()\n" + body + "EndFunction\n"; }

// Scripts shared by the rows that need other types. Quest and Actor both extend Form but not each
// other, which gives a parent-to-child pair and an unrelated pair for the cast rows. Debug and
// Other each have a global Trace that accepts a single String, the extra Int in Debug having a
// default, so a call with one argument fits both and is ambiguous. This table must stay above
// kCases, whose rows copy it while both are set up at program start.
const std::vector<std::pair<std::string, std::string>> kForms = {
    {"Form.psc", "Scriptname Form Hidden\nInt Function GetFormID() native\n"},
    {"Quest.psc", "Scriptname Quest extends Form\nBool Function Start() native\n"},
    {"Actor.psc", "Scriptname Actor extends Form\nBool Function IsDead() native\n"},
    {"Debug.psc", "Scriptname Debug\nFunction Trace(String s, Int level = 0) global native\n"},
    {"Other.psc", "Scriptname Other\nFunction Trace(String s) global native\n"},
};

const std::vector<Case> kCases = {
    // The Scriptname line and what the script extends or imports.
    {"no Scriptname line", "Function F() native\n", "1,1", "expected the 'Scriptname' line first"},
    {"second Scriptname line", "Scriptname T\nScriptname U\n", "2,1", "a second Scriptname line"},
    {"Scriptname not the file's name", "Scriptname U\nFunction F()\nEndFunction\n", "1,1",
     "the script is named 'U' but its file is 'T.psc'"},
    {"reserved word as the script name", "Scriptname Native\n", "1,12", "expected the script's name, found the reserved word"},
    {"extends itself", "Scriptname T extends t\n", "1,22", "a script cannot extend itself"},
    {"extends a cycle", "Scriptname T extends A\nFunction F()\nEndFunction\n", "1,22",
     "the scripts extend each other in a cycle: T -> A -> B -> T",
     {{"A.psc", "Scriptname A extends B\n"}, {"B.psc", "Scriptname B extends T\n"}}},
    {"extends a script not found", "Scriptname T extends Nowhere\nFunction F()\nEndFunction\n", "1,22",
     "the script 'Nowhere' it extends does not exist"},
    {"imports itself", "Scriptname T\nImport T\n", "2,8", "a script cannot import itself"},
    {"imports a script not found", "Scriptname T\nImport Nowhere\n", "2,8", "unknown script 'Nowhere' to import"},
    {"unknown script flag", "Scriptname T Hiden\n", "1,14", "Unknown user flag Hiden"},
    {"flag where it cannot be", "Scriptname T\nInt x Hidden\n", "2,7", "the flag Hidden cannot be used on a variable"},
    {"Conditional auto property in a script that is not", "Scriptname T\nInt Property P Auto Conditional\n", "2,21",
     "a Conditional auto property needs a Conditional script"},

    // Declarations.
    {"reserved word as a function name", "Scriptname T\nFunction Self() native\n", "2,10",
     "expected the function's name, found the reserved word 'Self'"},
    {"reserved word as a parameter name", "Scriptname T\nFunction F(Int While) native\n", "2,16",
     "expected the parameter's name, found the reserved word 'While'"},
    {"duplicate function, other case", "Scriptname T\nFunction Go() native\nInt Function GO() native\n", "3,14",
     "function 'GO' is already defined at line 2, column 10"},
    {"duplicate parameter, other case", "Scriptname T\nFunction F(Int aiN, Float AIN) native\n", "2,27",
     "parameter 'AIN' is already declared at line 2, column 16"},
    {"duplicate variable, other case", "Scriptname T\nInt count\nFloat COUNT\n", "3,7",
     "the variable 'COUNT' is already defined at line 2"},
    {"property named as a variable", "Scriptname T\nInt x\nInt Property X Auto\n", "3,14",
     "the property 'X' is already defined at line 2"},
    {"unknown function flag", "Scriptname T\nFunction F() native Globel\n", "2,21", "Unknown user flag Globel"},
    {"flag given twice", "Scriptname T\nFunction F() native global NATIVE\n", "2,28", "'NATIVE' is given twice"},
    {"a number as a type", "Scriptname T\nFunction F(5 a) native\n", "2,12", "expected a parameter type"},
    {"a keyword as a type", "Scriptname T\nFunction F(Event a) native\n", "2,12", "expected a parameter type"},
    {"None as a return type", "Scriptname T\nNone Function F() native\n", "2,1",
     "a function that returns nothing is written without a type"},
    {"unclosed array type", "Scriptname T\nFunction F(Int[ a) native\n", "2,17", "expected ']'"},
    {"unknown type", InF("  Foo x\n"), "3,3", "unknown type Foo"},
    {"unknown parameter type", "Scriptname T\nFunction F(Spel a)\nEndFunction\n", "2,12", "unknown type Spel"},
    {"Int default of another type", "Scriptname T\nFunction F(Int a = 1.5) native\n", "2,20",
     "expected an Int as the default value"},
    {"Int default too large", "Scriptname T\nFunction F(Int a = 2147483648) native\n", "2,20", "does not fit in an Int"},
    {"object default other than None", "Scriptname T\nFunction F(Spell a = 0) native\n", "2,22",
     "expected None as the default value of type Spell"},
    {"parameter without default after one with", "Scriptname T\nFunction F(Int a = 1, Int b) native\n", "2,27",
     "needs a default value"},
    {"Global event", "Scriptname T\nEvent OnX() Global\nEndEvent\n", "2,7", "an event cannot be Global"},
    {"AutoReadOnly without a value", "Scriptname T\nInt Property P AutoReadOnly\n", "2,14",
     "an AutoReadOnly property needs a value"},
    {"full property without functions", "Scriptname T\nInt Property P\nEndProperty\n", "2,14",
     "needs a Get or a Set function"},
    {"Get with a parameter", "Scriptname T\nInt Property P\n  Int Function Get(Int a)\n    Return a\n  EndFunction\nEndProperty\n",
     "3,16", "the Get function of 'P' takes no parameters and returns Int"},
    {"two auto states", "Scriptname T\nFunction F()\nEndFunction\nAuto State A\nEndState\nAuto State B\nEndState\n", "6,12",
     "cannot have more than one"},
    {"state function not in the empty state", "Scriptname T\nState A\n  Function G()\n  EndFunction\nEndState\n", "3,12",
     "'G' is not defined in the empty state"},
    {"state function of another signature",
     "Scriptname T\nFunction G()\nEndFunction\nState A\n  Int Function G()\n    Return 1\n  EndFunction\nEndState\n", "5,16",
     "must have the same return and parameter types as in the empty state"},
    {"override of another signature", "Scriptname T extends Form\nInt Function GetFormID(Int a)\n  Return a\nEndFunction\n",
     "2,14", "overrides the function of Form and must have the same return and parameter types", kForms},
    {"GetState defined again", "Scriptname T\nString Function GetState()\n  Return \"\"\nEndFunction\n", "2,17",
     "is defined by the compiler"},

    // Blocks left open.
    {"missing EndFunction", "Scriptname T\nFunction F()\n  Int x = 1\n", "4,1",
     "missing EndFunction for the Function at line 2 before the end of the file"},
    {"missing EndEvent before a function", "Scriptname T\nEvent OnInit()\nFunction F()\nEndFunction\n", "3,1",
     "missing EndEvent for 'OnInit' at line 2"},
    {"missing EndIf", InF("  If True\n"), "4,1", "missing EndIf for the If at line 3, found 'EndFunction'"},
    {"missing EndWhile", InF("  While False\n"), "4,1", "missing EndWhile for the While at line 3, found 'EndFunction'"},
    {"missing EndState", "Scriptname T\nFunction G()\nEndFunction\nState A\n  Function G()\n  EndFunction\n", "7,1",
     "missing EndState for the State at line 4 before the end of the file"},
    {"missing EndProperty", "Scriptname T\nInt Property P\n  Int Function Get()\n    Return 1\n  EndFunction\n", "6,1",
     "missing EndProperty for the property 'P' at line 2 before the end of the file"},
    {"EndFunction without a function", "Scriptname T\nFunction F() native\nEndFunction\n", "3,1",
     "'EndFunction' without the block it would end"},
    {"Else after Else", InF("  If True\n  Else\n  Else\n  EndIf\n"), "5,3", "'Else' after Else"},
    {"statement outside a function", "Scriptname T\nInt Function F() global native\n  Return 1\nEndFunction\n", "3,3",
     "expected a declaration, found 'Return': statements belong in a function body"},
    {"unterminated doc comment", "Scriptname T\nFunction F() native\n{ Never\n closed\n", "3,1",
     "unterminated doc comment: expected '}'"},
    {"unterminated block comment", "Scriptname T\n;/ open\nFunction F() native\n", "2,1",
     "unterminated block comment: expected '/;'"},
    {"unterminated string", InF("  String s = \"open\n"), "3,14", "unterminated string: expected '\"' on the same line"},
    {"misplaced doc comment", "Scriptname T\n{one}\n{two}\n", "3,1", "a doc comment belongs right after"},

    // Expressions and statements.
    {"undefined variable", InF("  x = 1\n"), "3,3", "variable x is undefined"},
    {"local defined twice", InF("  Int x\n  If True\n    Int X\n  EndIf\n"), "5,9", "the variable 'X' is already defined"},
    {"local used before it is declared", InF("  x = 1\n  Int x\n"), "3,3", "variable x is undefined"},
    {"unknown function", InF("  Go()\n"), "3,3", "Go is not a function or does not exist"},
    {"too many arguments", "Scriptname T\nFunction G(Int a)\nEndFunction\nFunction F()\n  G(1, 2)\nEndFunction\n", "5,8",
     "too many arguments: G takes 1"},
    {"argument without default missing", "Scriptname T\nFunction G(Int a)\nEndFunction\nFunction F()\n  G()\nEndFunction\n",
     "5,3", "argument a is not specified and has no default value"},
    {"positional after named", "Scriptname T\nFunction G(Int a, Int b = 1)\nEndFunction\nFunction F()\n  G(a = 1, 2)\nEndFunction\n",
     "5,12", "a positional argument cannot follow a named one"},
    {"unknown named argument", "Scriptname T\nFunction G(Int a = 0)\nEndFunction\nFunction F()\n  G(c = 1)\nEndFunction\n", "5,5",
     "G has no parameter named 'c'"},
    {"String into Int without a cast", InF("  Int i = \"5\"\n"), "3,11",
     "type mismatch: cannot convert a String to an Int without a cast"},
    {"Float into Int without a cast", InF("  Int i = 1.5\n"), "3,11", "cannot convert a Float to an Int"},
    {"object into Int even with a cast", "Scriptname T\nFunction F(Form f)\n  Int i = f as Int\nEndFunction\n", "3,13",
     "cannot cast a Form to an Int, types are incompatible", kForms},
    {"cast between unrelated scripts", "Scriptname T\nFunction F(Quest q)\n  Actor a = q as Actor\nEndFunction\n", "3,15",
     "cannot cast a Quest to an Actor, types are incompatible", kForms},
    {"parent into child without a cast", "Scriptname T\nFunction F(Form f)\n  Quest q = f\nEndFunction\n", "3,13",
     "cannot convert a Form to a Quest without a cast ('as Quest')", kForms},
    {"Return of the wrong type", "Scriptname T\nInt Function F()\n  Return \"x\"\nEndFunction\n", "3,10",
     "cannot convert a String to an Int"},
    {"Return of a value from a None function", InF("  Return 1\n"), "3,10",
     "a function that returns nothing cannot return a value"},
    {"Return without a value", "Scriptname T\nInt Function F()\n  Return\nEndFunction\n", "3,3", "Return needs a value of type Int"},
    {"value of a call that returns nothing", InF("  Int i = F()\n"), "3,11", "the call returns nothing"},
    {"Self in a Global function", "Scriptname T\nFunction F() Global\n  T x = Self\nEndFunction\n", "3,9",
     "a Global function has no Self"},
    {"property in a Global function", "Scriptname T\nInt Property P Auto\nFunction F() Global\n  P = 1\nEndFunction\n", "4,3",
     "a Global function cannot use the property 'P'"},
    {"variable in a Global function", "Scriptname T\nInt v\nInt Function F() Global\n  Return v\nEndFunction\n", "4,10",
     "a Global function cannot use the variable 'v'"},
    {"member call in a Global function", "Scriptname T\nFunction G()\nEndFunction\nFunction F() Global\n  G()\nEndFunction\n",
     "5,3", "a Global function cannot call 'G', which needs an object"},
    {"Global function called on an object", "Scriptname T\nFunction F(Debug d)\n  d.Trace(\"x\")\nEndFunction\n", "3,5",
     "'Trace' is Global: call it as Debug.Trace()", kForms},
    {"member function called on a script", "Scriptname T\nFunction F()\n  Form.GetFormID()\nEndFunction\n", "3,8",
     "'GetFormID' is not Global", kForms},
    {"ambiguous imported function", "Scriptname T\nImport Debug\nImport Other\nFunction F()\n  Trace(\"x\")\nEndFunction\n",
     "5,3", "'Trace' is ambiguous", kForms},
    {"Parent in a script that extends nothing", InF("  Parent.F()\n"), "3,3", "Parent is used, and the script extends nothing"},
    {"assignment to an AutoReadOnly property", "Scriptname T\nInt Property P = 1 AutoReadOnly\nFunction F()\n  P = 2\nEndFunction\n",
     "4,3", "the property 'P' is read-only"},
    {"assignment to a call", InF("  F() = 1\n"), "3,7", "the left of '=' must be a variable"},
    {"arithmetic on Bool", InF("  Int i = 1 + True\n"), "3,13", "'+' cannot be used on an Int and a Bool"},
    {"modulo of a Float", InF("  Float f = 1.5 % 2\n"), "3,17", "'%' takes Int operands"},
    {"index of an Int", InF("  Int i = 1\n  i[0] = 2\n"), "4,3", "an array is needed here, found an Int"},
    {"Float index", InF("  Int[] a = new Int[2]\n  a[0.5] = 1\n"), "4,5", "an array index is an Int, found a Float"},
    {"new array of size 0", InF("  Int[] a = new Int[0]\n"), "3,21", "from 1 to 128, found 0"},
    {"new array of size 129", InF("  Int[] a = new Int[129]\n"), "3,21", "from 1 to 128, found 129"},
    {"new array of a variable size", InF("  Int n = 2\n  Int[] a = new Int[n]\n"), "4,21", "an Int literal from 1 to 128"},
    {"Length of an object", "Scriptname T\nFunction F(Form f)\n  Int n = f.Length\nEndFunction\n", "3,13",
     "Length is not a property on script Form", kForms},
    {"a literal's member", InF("  Int n = 5.Length\n"), "3,12", "a literal has no members"},
    {"unknown property", "Scriptname T\nFunction F(Form f)\n  f.Nothing = 1\nEndFunction\n", "3,5",
     "Nothing is not a property on script Form", kForms},

    // Text.
    {"text after a continuation", "Scriptname T\nFunction F() \\ native\n", "2,16", "expected the end of the line after '\\'"},
    {"a character the game's text cannot hold, in a doc comment", "Scriptname T\n{caf\xE2\x98\x83}\n", "2,5",
     "the character U+2603 cannot be held in the game's 8-bit text"},
    {"a character the game's text cannot hold, in a string", InF("  String s = \"\xCE\xA9\"\n"), "3,15",
     "the character U+03A9 cannot be held"},
    {"text that is not UTF-8", InF("  String s = \"\xFF\"\n"), "3,15", "text that is not UTF-8"},
    // One character of each UTF-8 length the game's text cannot hold, by its lead byte.
    {"a 3-byte character led by 0xE0", "Scriptname T\n{\xE0\xA4\x95}\n", "2,2", "the character U+0915 cannot be held"},
    {"a 3-byte character led by 0xEF", "Scriptname T\n{\xEF\xBC\x81}\n", "2,2", "the character U+FF01 cannot be held"},
    {"a 4-byte character led by 0xF1", "Scriptname T\n{\xF1\x90\x80\x80}\n", "2,2", "the character U+50000 cannot be held"},
    {"a UTF-16 source's surrogate pair", Utf16(u"Scriptname T\n{\xD83D\xDE00}\n", true), "2,2",
     "the character U+1F600 cannot be held"},
    {"a UTF-16 source's unpaired surrogate", Utf16(u"Scriptname T\n{\xDE00}\n", false), "2,2",
     "the character U+FFFD cannot be held"},
    {"unexpected character", "Scriptname T\nFunction F() native @\n", "2,21", "unexpected character '@'"},
    {"non-ASCII outside a string", InF("  Int \xC3\xA9 = 1\n"), "3,7", "unexpected character byte 0xC3"},

    // Sizes.
    {"doc comment too long", "Scriptname T\n{" + std::string(65536, 'x') + "}\n", "2,1", "at most 65535 bytes"},
    {"string of a 1 MB line", InF("  String s = \"" + std::string(1 << 20, 'x') + "\"\n"), "3,14", "at most 65535 bytes"},
    {"more than 65535 strings", ManyStrings(), "32767,10", "more than 65535 distinct"},
    {"100,000 functions", ManyFunctions(), "131072,10", "more than 65535 functions in one state"},
    {"parentheses 10,000 deep", InF("  Int x = " + std::string(10000, '(') + "1" + std::string(10000, ')') + "\n"), "3,137",
     "nested more than 128 deep"},
    {"a statement of 100,000 operators", InF("  Int x = 0" + [] {
         // The lambda is called on the spot, so the row holds the finished text and not a
         // function.
         std::string s;
         // The 0 is in column 11 and each step adds four characters, so plus sign k is in column
         // 4k + 9. The expected column 2065 is that of the 514th plus, since 4 * 514 + 9 = 2065.
         for (int i = 0; i < 100000; ++i) s += " + 1";
         return s;
     }() + "\n"), "3,2065", "a statement of more than 512 operators"},
    {"a chain of 10,000 indexes", InF("  Int[] a = new Int[1]\n  a" + [] {
         // Only the one array variable is needed. The row expects the refusal for the length of
         // the chain, not for indexing an Int, which is what a second index on an Int array would
         // otherwise be.
         std::string s;
         // The variable a is in column 3 and each index is three characters long, so opening
         // bracket k is in column 3k + 1. The expected column 1540 is that of the 513th bracket,
         // the first one past 512.
         for (int i = 0; i < 10000; ++i) s += "[0]";
         return s;
     }() + " = 1\n"), "4,1540", "a statement of more than 512 operators"},
    {"blocks 10,000 deep", [] {
         // Collects the lines between the function's header and its EndFunction; InF adds those
         // two and the Scriptname line.
         std::string body;
         // Without indentation the condition starts in column 4 of each line. If number k is on
         // line k + 2, so the expected place 130,4 is the condition of the 128th If.
         for (int i = 0; i < 10000; ++i) body += "If True\n";
         // Closes each block again, so that depth is the only thing wrong and no missing EndIf is
         // involved.
         for (int i = 0; i < 10000; ++i) body += "EndIf\n";
         // The wrapper puts two lines in front of the body, which is where the 2 in the line count
         // comes from.
         return InF(body);
     }(),
     "130,4", "nested more than 128 deep"},
};

// Writes the row's files, runs the compiler once and checks exit code, place, wording and the
// output folder. The checks are EXPECT and not ASSERT, so a failing row does not stop the rows
// after it.
TEST(RefusedInput, EachCaseNamesThePlaceAndWritesNoFile) {
    // One folder serves all rows and is removed when the test ends. Whatever a row must not
    // inherit from the one before it has to be rewritten or deleted inside the loop.
    TempDir dir;
    // The name is fixed because a script must be named like its file. A row whose Scriptname is
    // not T gets that error, so only rows about the name itself may use another one.
    const fs::path input = dir.path() / "T.psc";
    // The output has a folder of its own. Compile writes messages.txt beside the input, and in a
    // shared folder that file would break the check for an empty folder at the end of the loop.
    const fs::path output = dir.path() / "out" / "T.pex";
    // Taken by reference, since some rows hold texts of a megabyte or more.
    for (const Case& c : kCases) {
        WriteText(input, c.text);
        // Put back before each run, because a correct refusal deletes it. Without it, the check
        // that no output exists could not tell a deleted file from one that was never there.
        // WriteText also creates the out folder on the first pass. The space after the last byte
        // escape ends it; a hex digit there would be read as part of it.
        WriteText(output, "\xFA\x57\xC0\xDE an older compiled file");
        // Stays empty for a row without imports, and the compiler is then run with no import
        // folder, even if an earlier row left one on disk.
        std::vector<std::string> extra;
        if (!c.imports.empty()) {
            const fs::path imports = dir.path() / "imports";
            // Clears the scripts of earlier rows. Otherwise the A.psc and B.psc of the cycle row
            // would still be found by the later rows that import kForms.
            fs::remove_all(imports);
            // The file names come from the row and must match the Scriptname inside, as they do
            // for the script under test.
            for (const auto& [name, text] : c.imports) WriteText(imports / name, text);
            // The option and its folder are two separate arguments. Compile adds them after the
            // output path.
            extra = {"-i", imports.string()};
        }
        // The epoch is a fixed number, so the run does not depend on a SOURCE_DATE_EPOCH set in
        // the surrounding environment.
        const ToolRun run = Compile(input, output, "1797552000", extra);
        // Exactly 1 is asked for, not just a non-zero code. A compiler that dies of a signal gives
        // a different number, so running out of stack on the deeply nested rows does not count as
        // a refusal.
        EXPECT_EQ(run.exitCode, 1) << c.name;
        // Builds the start of a message, such as T.psc(2,1): with the full path in front. The
        // compiler has to print the path in the same form as it was given.
        const std::string where = input.string() + "(" + c.at + "): ";
        // The messages are cut to 2000 characters in the failure text, since a generated script
        // could produce a very long list. The search itself covers them all.
        EXPECT_NE(run.messages.find(where), std::string::npos) << c.name << ": expected " << where << "\n"
                                                                << run.messages.substr(0, 2000);
        EXPECT_NE(run.messages.find(c.fragment), std::string::npos) << c.name << ": expected " << c.fragment << "\n"
                                                                     << run.messages.substr(0, 2000);
        // Fails if the compiler wrote a result, and equally if it left the older file from before
        // the run in place.
        EXPECT_FALSE(fs::exists(output)) << c.name;
        // Counts the entries left in the out folder, so a temporary or partial file under another
        // name is caught too. The folder itself must survive the run, because the iterator throws
        // if it does not exist.
        EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 0) << c.name;
    }
}

// One run reports each fault of a file, in source order, each on its own line.
TEST(RefusedInput, EveryFaultOfAFileIsReported) {
    // The script has two functions with faults in both. This shows that the compiler goes on after
    // a bad statement within a body, and also into the next function.
    TempDir dir;
    const fs::path input = dir.path() / "T.psc";
    WriteText(input,
              "Scriptname T\n"
              "Function F()\n"
              "  Int x = \"a\"\n"
              "  y = 2\n"
              "  Nothing()\n"
              "EndFunction\n"
              "Int Function G()\n"
              "  Return None\n"
              "EndFunction\n");
    // No epoch is given, so SOURCE_DATE_EPOCH is unset for this run. The output goes straight into
    // the test's folder, where no older file was placed.
    const ToolRun run = Compile(input, dir.path() / "T.pex");
    EXPECT_EQ(run.exitCode, 1);
    const std::string p = input.string();
    // The complete text of the messages, with the final newline. Unlike the rows of kCases, these
    // are whole messages, so any change of wording in one of the four has to be made here too.
    const std::string expected = p + "(3,11): type mismatch: cannot convert a String to an Int without a cast ('as Int')\n" +
                                 p + "(4,3): variable y is undefined\n" + p + "(5,3): Nothing is not a function or does not exist\n" +
                                 p + "(8,10): type mismatch: cannot convert None to an Int\n";
    // Equality also rules out repeated messages, follow-up errors and a closing summary. On
    // Windows the collected text includes standard output as well, so there the compiler must
    // print nothing on that either.
    EXPECT_EQ(run.messages, expected);
    EXPECT_FALSE(fs::exists(dir.path() / "T.pex"));
}

// Covers failures that come from the command line or the environment and not from the script's
// text: a missing input, a bad epoch, a missing import folder and a missing flags file. The runs
// share one output path, which starts out absent.
TEST(RefusedInput, UsageErrorsWriteNoFile) {
    TempDir dir;
    const fs::path output = dir.path() / "T.pex";
    // Its name matches its file and it has no other content, so the runs below that use it fail
    // because of the one argument or setting that differs.
    WriteText(dir.path() / "T.psc", "Scriptname T\n");
    // The missing file is named inside a folder that exists. Compile writes messages.txt beside
    // the input, and with a missing folder the redirection would fail before the compiler was
    // tested at all.
    EXPECT_NE(Compile(dir.path() / "missing.psc", output).exitCode, 0);
    // Repeated after each run, so the first of these checks to fail points to the run that wrote
    // the file.
    EXPECT_FALSE(fs::exists(output));
    // The text is not a number. It is passed through the environment for this run only; the runs
    // after it have the variable unset again.
    const ToolRun badEpoch = Compile(dir.path() / "T.psc", output, "yesterday");
    EXPECT_NE(badEpoch.exitCode, 0);
    // The message has to name the variable, since nothing on the command line would lead the user
    // to it. Its exact wording is left open.
    EXPECT_NE(badEpoch.messages.find("SOURCE_DATE_EPOCH"), std::string::npos) << badEpoch.messages;
    EXPECT_FALSE(fs::exists(output));
    // The empty epoch only fills the position before the extra arguments and leaves the variable
    // unset.
    const ToolRun noFolder = Compile(dir.path() / "T.psc", output, "", {"-i", (dir.path() / "nowhere").string()});
    // A missing import folder gives 2, whereas a refused script gives 1, so a caller can tell a
    // wrong command line from a wrong script.
    EXPECT_EQ(noFolder.exitCode, 2);
    // The path must appear in the message as it was passed, between single quotes.
    EXPECT_NE(noFolder.messages.find("the import folder '" + (dir.path() / "nowhere").string() + "' does not exist"),
              std::string::npos)
        << noFolder.messages;
    EXPECT_FALSE(fs::exists(output));
    // The -f option names a flags file, and this one was not created. As with the import folder,
    // the expected code is 2.
    const ToolRun noFlags = Compile(dir.path() / "T.psc", output, "", {"-f", (dir.path() / "none.flg").string()});
    EXPECT_EQ(noFlags.exitCode, 2);
    EXPECT_NE(noFlags.messages.find("Unable to find flags file"), std::string::npos) << noFlags.messages;
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
