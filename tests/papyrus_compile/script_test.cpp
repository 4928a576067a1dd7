// The tables of a whole script with code: variables and auto properties'
// variables with their initial values and flags, the three kinds of
// property, states and the auto state, the functions the compiler adds to a
// script that extends nothing, and a debug line per instruction. Then runs
// of the program: a folder compiled with --all, inputs the language allows
// at its limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled.h"
#include "tool_run.h"

namespace {

using namespace papyrus_compile;

// The number after each row is its line in the script, and the debug table in the test below
// expects exactly these numbers, so adding or removing a row shifts them. The script mixes an
// auto, a read-only auto and a full property with a plain variable, and overrides Bump in one
// state, so that each table has something to tell apart.
const char kCounter[] =
    "Scriptname Counter Conditional Hidden\n"     // 1
    "{Counts.}\n"                                 // 2
    "Int Property Count = 3 Auto Conditional\n"   // 3
    "{How many.}\n"                               // 4
    "Float Property Rate = 1.5 AutoReadOnly\n"    // 5
    "String label = \"x\"\n"                      // 6
    "Quest Property Owner Auto Hidden\n"          // 7
    "Int Property Doubled\n"                      // 8
    "  Int Function Get()\n"                      // 9
    "    Return Count * 2\n"                      // 10
    "  EndFunction\n"                             // 11
    "  Function Set(Int value)\n"                 // 12
    "    Count = value / 2\n"                     // 13
    "  EndFunction\n"                             // 14
    "EndProperty\n"                               // 15
    "Function Bump()\n"                           // 16
    "  Count += 1\n"                              // 17
    "  If Count > 10\n"                           // 18
    "    GotoState(\"Full\")\n"                   // 19
    "  EndIf\n"                                   // 20
    "EndFunction\n"                               // 21
    "Auto State Idle\n"                           // 22
    "  Function Bump()\n"                         // 23
    "    Debug.Trace(label)\n"                    // 24
    "  EndFunction\n"                             // 25
    "EndState\n"                                  // 26
    "State Full\n"                                // 27
    "  Event OnBeginState()\n"                    // 28
    "    label = GetState()\n"                    // 29
    "  EndEvent\n"                                // 30
    "EndState\n";                                 // 31

TEST(Script, TablesOfAScriptWithCode) {
    const Compiled c = CompileText(kCounter, "Counter.psc");
    // Faults() carries both the compiler's diagnostics and the reader's error, so one message
    // covers either step. The assertion has to stop the test here, because a failed compile leaves
    // nothing read and objects.at(0) would throw.
    ASSERT_TRUE(c.result.ok() && c.read.ok) << c.Faults();
    const pexread::Object& o = c.read.file.objects.at(0);
    EXPECT_EQ(o.name, "Counter");
    EXPECT_EQ(o.parent, "");
    EXPECT_EQ(o.doc, "Counts.");
    // Hidden is bit 0 and Conditional is bit 1, so a script with both carries 1 + 2 = 3, whatever
    // their order on the Scriptname line.
    EXPECT_EQ(o.userFlags, 3u);
    EXPECT_EQ(o.autoState, "Idle");

    // Variables in source order, auto properties' under their ::P_var name.
    ASSERT_EQ(o.variableRecords.size(), 3u);
    // Only Count, label and Owner need storage. Rate is AutoReadOnly and lives in its getter, and
    // Doubled is computed from Count, so neither adds a record and label comes right after Count.
    EXPECT_EQ(o.variableRecords[0].name, "::Count_var");
    EXPECT_EQ(o.variableRecords[0].type, "Int");
    EXPECT_EQ(o.variableRecords[0].userFlags, 2u) << "Conditional marks the auto property's variable";
    // The kinds are the ones Text() switches on: 3 is an integer, 2 a string and 0 none. The kind
    // is checked apart from the value, so that an integer 3 cannot be confused with the text "3".
    EXPECT_EQ(o.variableRecords[0].initial.kind, 3);
    EXPECT_EQ(o.variableRecords[0].initial.integer, 3);
    EXPECT_EQ(o.variableRecords[1].name, "label");
    EXPECT_EQ(o.variableRecords[1].initial.kind, 2);
    EXPECT_EQ(o.variableRecords[1].initial.text, "x");
    EXPECT_EQ(o.variableRecords[2].name, "::Owner_var");
    EXPECT_EQ(o.variableRecords[2].initial.kind, 0) << "no initializer: none";

    ASSERT_EQ(o.propertyRecords.size(), 4u);
    const pexread::Property& count = o.propertyRecords[0];
    // The flags add up from 1 for a getter, 2 for a setter and 4 for a backing variable: 7 for the
    // auto property, 1 for the read-only one and 3 for the full one.
    EXPECT_EQ(count.flags, 7);
    EXPECT_EQ(count.autoVar, "::Count_var");
    EXPECT_EQ(count.doc, "How many.");
    // Conditional was written on the property but lands on ::Count_var, which is why this is 0
    // while the variable's record has 2. Hidden goes the other way and stays on the property, as
    // Owner shows.
    EXPECT_EQ(count.userFlags, 0u);
    const pexread::Property& rate = o.propertyRecords[1];
    EXPECT_EQ(rate.flags, 1);
    ASSERT_TRUE(rate.hasGetter);
    EXPECT_EQ(rate.getter.returnType, "Float");
    // A read-only auto property has no variable to read, so its getter returns the literal itself.
    // Its debug record further down gives that one instruction the line of the declaration, 5.
    EXPECT_EQ(Lines(rate.getter), (std::vector<std::string>{"return 1.5f"}));
    EXPECT_EQ(o.propertyRecords[2].userFlags, 1u) << "Hidden marks the property";
    const pexread::Property& doubled = o.propertyRecords[3];
    EXPECT_EQ(doubled.flags, 3);
    ASSERT_TRUE(doubled.hasGetter && doubled.hasSetter);
    EXPECT_EQ(doubled.setter.returnType, "None");
    ASSERT_EQ(doubled.setter.params.size(), 1u);
    EXPECT_EQ(doubled.setter.params[0].type, "Int");
    // Numbering goes on from the earlier code: Bump takes ::temp0 for the sum and ::temp1 for the
    // comparison, Full's OnBeginState takes ::temp2, and the accessors come last with ::temp3 and
    // ::temp4. A new temporary in any earlier function would change these texts.
    EXPECT_EQ(Lines(doubled.getter), (std::vector<std::string>{"imul ::temp3 ::Count_var 2", "return ::temp3"}));
    EXPECT_EQ(Lines(doubled.setter), (std::vector<std::string>{"idiv ::temp4 value 2", "assign ::Count_var ::temp4"}))
        << "a Set accessor: one assign, no trailing return";

    // The empty state holds the script's functions, then what the compiler
    // adds to a script that extends nothing. Temporaries are numbered across
    // the file: Bump's, then the states', then the accessors'.
    ASSERT_EQ(o.states.size(), 3u);
    // The names are compared as a whole list, so the check covers the order and the absence of
    // extras as well as the spelling. The added functions use a lower-case "on" for the two state
    // events.
    std::vector<std::string> empty;
    for (const pexread::Function& f : o.states[0].functions) empty.push_back(f.name);
    EXPECT_EQ(empty, (std::vector<std::string>{"Bump", "GetState", "GotoState", "onEndState", "onBeginState"}));
    // FindFunction matches letter case exactly and returns a pointer into c.read.file, so the
    // pointers stay valid only while c does. The empty string selects the state that holds
    // functions declared outside any State block.
    const pexread::Function* get = FindFunction(c.read.file, "", "GetState");
    const pexread::Function* go = FindFunction(c.read.file, "", "GotoState");
    ASSERT_TRUE(get && go);
    EXPECT_EQ(get->returnType, "String");
    EXPECT_EQ(get->doc, "Function that returns the current state");
    // ::State holds the current state's name, yet it is not among the three variable records
    // checked above.
    EXPECT_EQ(Lines(*get), (std::vector<std::string>{"return ::State"}));
    ASSERT_EQ(go->params.size(), 1u);
    EXPECT_EQ(go->params[0].type, "String");
    // The order matters: onEndState is called while ::State still names the old state, and
    // onBeginState only after the new name is stored, so each call runs with the state it belongs
    // to.
    EXPECT_EQ(Lines(*go), (std::vector<std::string>{"callmethod onEndState self ::NoneVar (0)", "assign ::State newState",
                                                     "callmethod onBeginState self ::NoneVar (0)"}));
    EXPECT_EQ(o.states[1].name, "Idle");
    EXPECT_EQ(o.states[2].name, "Full");
    const pexread::Function* begin = FindFunction(c.read.file, "Full", "OnBeginState");
    ASSERT_NE(begin, nullptr);
    // GetState is not defined in Full, so the call on self reaches the added function of the empty
    // state. Its result passes through a String temporary before it is stored in label.
    EXPECT_EQ(Lines(*begin), (std::vector<std::string>{"callmethod GetState self ::temp2 (0)", "assign label ::temp2"}));

    // A debug record per function with a body and per accessor, a line per instruction.
    struct Want {
        // An accessor's record has the property's name as its function and an empty state. The
        // type tells the records apart: 0 for a function, 1 for a getter, 2 for a setter, which is
        // how the two Doubled rows differ.
        const char* state;
        const char* function;
        std::uint8_t type;
        std::vector<std::uint16_t> lines;
    };
    const std::vector<Want> wants = {
        {"", "Bump", 0, {17, 17, 18, 18, 19}},
        {"Idle", "Bump", 0, {24}},
        {"Full", "OnBeginState", 0, {29, 29}},
        {"", "Rate", 1, {5}},
        {"", "Doubled", 1, {10, 10}},
        {"", "Doubled", 2, {13, 13}},
    };
    const auto& records = c.read.file.debugRecords;
    // The size must match before the loop indexes both lists. It also shows that the four added
    // functions get no record, and neither does the auto property Count.
    ASSERT_EQ(records.size(), wants.size());
    for (std::size_t i = 0; i < wants.size(); ++i) {
        EXPECT_EQ(records[i].object, "Counter");
        EXPECT_EQ(records[i].state, wants[i].state) << i;
        EXPECT_EQ(records[i].function, wants[i].function) << i;
        EXPECT_EQ(records[i].type, wants[i].type) << i;
        EXPECT_EQ(records[i].lines, wants[i].lines) << wants[i].function;
    }
    const pexread::Function* bump = FindFunction(c.read.file, "", "Bump");
    ASSERT_NE(bump, nullptr);
    // Five instructions match the five line entries expected for Bump, which ties the debug table
    // to the code it describes.
    EXPECT_EQ(bump->code.size(), 5u);
}

// A script that extends another inherits the state functions; its own
// onBeginState replaces the added one in a script that extends nothing.
TEST(Script, StateFunctionsOnlyWhereTheScriptExtendsNothing) {
    // The body calls GotoState, so this compiles only if the name is found through the parent. The
    // function count of 1 below then proves that nothing was added to the child itself.
    const Compiled child = CompileText("Scriptname Child extends Quest\nFunction F()\n  GotoState(\"A\")\nEndFunction\n", "Child.psc");
    ASSERT_TRUE(child.result.ok() && child.read.ok) << child.Faults();
    EXPECT_EQ(FindFunction(child.read.file, "", "GetState"), nullptr);
    EXPECT_EQ(child.read.file.objects[0].states[0].functions.size(), 1u);

    const Compiled own = CompileText("Scriptname Own\nEvent OnBeginState()\n  Debug.Trace(\"in\")\nEndEvent\n", "Own.psc");
    ASSERT_TRUE(own.result.ok() && own.read.ok) << own.Faults();
    std::vector<std::string> names;
    for (const pexread::Function& f : own.read.file.objects[0].states[0].functions) names.push_back(f.name);
    // OnBeginState keeps the spelling and place it has in the source, and suppresses the added
    // onBeginState although the first letter differs in case. The other three follow in their
    // usual order.
    EXPECT_EQ(names, (std::vector<std::string>{"OnBeginState", "GetState", "GotoState", "onEndState"}));
}

// One run reads each script's declarations once, for all its files.
TEST(Script, DeclarationsAreReadOncePerRun) {
    // A library of its own is needed because Parsed() is compared with an exact count, and the
    // shared TestLibrary() may already hold declarations read for other tests.
    pex::Library library({VELKO_TEST_IMPORTS});
    pex::CompileSettings settings;
    settings.library = &library;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Q" + std::to_string(i);
        const pex::CompileResult r =
            pex::Compile("Scriptname " + name + " extends Quest\nFunction F(Actor a)\n  a.MoveTo(a)\nEndFunction\n",
                         name + ".psc", settings);
        ASSERT_TRUE(r.ok()) << name;
    }
    // The count is the same after three scripts as it would be after one. Reading the declarations
    // again for each file would give 12.
    EXPECT_EQ(library.Parsed(), 4u) << "Quest, Form, Actor and ObjectReference, once each";
}

// The name only labels a failure. The text is a std::string because several rows are built at run
// time, two of them with a run of 1 << 20 characters.
struct Allowed {
    const char* name;
    std::string text;
};

// The blocks are all closed before the assignment, so block depth and parenthesis depth are tested
// one after the other and do not add up. Only the blocks follow the parameter; the parentheses are
// fixed at 60.
std::string Nested(int depth) {
    std::string body = "Scriptname T\nFunction F(Int i)\n";
    for (int k = 0; k < depth; ++k) body += "If i\n";
    for (int k = 0; k < depth; ++k) body += "EndIf\n";
    return body + "  i = " + std::string(60, '(') + "1" + std::string(60, ')') + "\nEndFunction\n";
}

// Inputs at the language's limits that compile.
const std::vector<Allowed> kAllowed = {
    {"a comment line of 1 MB", "Scriptname T\n; " + std::string(1 << 20, 'x') + "\nFunction F()\nEndFunction\n"},
    {"a statement after 1 MB of blanks", "Scriptname T\nFunction F(Int i)\n" + std::string(1 << 20, ' ') + "i = 1\nEndFunction\n"},
    {"blocks 60 deep and parentheses 60 deep", Nested(60)},
    {"a statement of 500 operators", "Scriptname T\nFunction F(Int i)\n  i = 0" + [] {
         // Each round appends one operator and one operand, giving "i = 0 + i + i ..." with 500
         // additions in a single statement.
         std::string s;
         for (int k = 0; k < 500; ++k) s += " + i";
         return s;
     }() + "\nEndFunction\n"},
    {"CR LF line ends and a continued line", "Scriptname T\r\nFunction F(Int a, \\\r\n Int b)\r\n  a = b\r\nEndFunction\r\n"},
    {"keywords in any letter case", "SCRIPTNAME T\nFUNCTION F(INT i)\n  IF i == 1\n    RETURN\n  ENDIF\nENDFUNCTION\n"},
    {"a Windows-1252 character in a string", "Scriptname T\nFunction F()\n  Debug.Trace(\"caf\xC3\xA9 \xE2\x82\xAC\")\nEndFunction\n"},
    {"a variable used above its declaration", "Scriptname T\nFunction F()\n  v = 1\nEndFunction\nInt v\n"},
};

// Puts the byte order mark first and then widens each character to two bytes: 'S' becomes 53 00 in
// little endian and 00 53 in big endian. This holds for ASCII input only, since the other byte is
// always zero.
std::string Utf16(const std::string& ascii, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    // The braces build a string of exactly two characters, one of them a zero. A literal holding
    // the zero would be cut off there when converted to std::string.
    for (char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
}

TEST(Script, InputsAtTheLimitsCompile) {
    const std::string plain = "Scriptname T\r\nFunction F()\r\n  Debug.Trace(\"x\")\r\nEndFunction\r\n";
    const Compiled utf8 = CompileText(plain, "T.psc");
    for (bool little : {true, false}) {
        const Compiled c = CompileText(Utf16(plain, little), "T.psc");
        ASSERT_TRUE(c.result.ok()) << "UTF-16 " << (little ? "LE" : "BE") << "\n" << c.Faults();
        // Whole files can be compared because CompileText sets a fixed time and both calls pass
        // the same file name, which leaves the encoding of the source as the only difference.
        EXPECT_EQ(c.result.bytes, utf8.result.bytes) << "UTF-16 " << (little ? "LE" : "BE");
    }
    for (const Allowed& a : kAllowed) {
        const Compiled c = CompileText(a.text, "T.psc");
        // EXPECT lets the remaining rows run after a failure. The cut at 2000 characters keeps a
        // row with very many diagnostics from flooding the log.
        EXPECT_TRUE(c.result.ok() && c.read.ok) << a.name << "\n" << c.Faults().substr(0, 2000);
    }
    const Compiled text =
        CompileText("Scriptname T\nFunction F()\n  Debug.Trace(\"caf\xC3\xA9 \xE2\x82\xAC\")\nEndFunction\n", "T.psc");
    ASSERT_TRUE(text.read.ok);
    const pexread::Function* f = FindFunction(text.read.file, "", "F");
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->code.empty());
    // The source is UTF-8: C3 A9 becomes the single byte E9, and E2 82 AC becomes 80, the euro
    // sign's place in Windows-1252. The space after \xE9 also ends the escape, which would
    // otherwise take in any hex digits that follow.
    EXPECT_EQ(f->code[0].arguments.at(0).text, "caf\xE9 \x80") << "stored as the game's 8-bit text";
}

namespace fs = std::filesystem;
using papyrus_test::TempDir;
using papyrus_test::WriteText;

// A folder compiled with --all in parallel: each script that compiles is
// written, each fault is one line naming its file, and a summary follows.
TEST(Script, AllCompilesAFolderAndReportsEachFailure) {
    TempDir dir;
    const fs::path src = dir.path() / "src";
    // Twelve scripts with A, B and Bad make the 15 of the summary. Each traces its own number, so
    // output written under the wrong name would differ in content.
    for (int i = 0; i < 12; ++i)
        WriteText(src / ("S" + std::to_string(i) + ".psc"),
                  "Scriptname S" + std::to_string(i) + " extends Quest\nImport B\nFunction F()\n  Debug.Trace(\"" +
                      std::to_string(i) + "\")\nEndFunction\n");
    // Two scripts that import each other: imports are not followed further.
    WriteText(src / "A.psc", "Scriptname A\nImport B\nFunction FromA() Global\n  FromB()\nEndFunction\n");
    WriteText(src / "B.psc", "Scriptname B\nImport A\nFunction FromB() Global\n  FromA()\nEndFunction\n");
    WriteText(src / "Bad.psc", "Scriptname Bad\nFunction F()\n  x = 1\n  Nope()\nEndFunction\n");
    fs::create_directories(dir.path() / "out");
    // The source folder is given as a relative path, and the expected messages name the file the
    // same way, so they do not depend on where the temporary folder is.
    const papyrus_test::ToolRun run =
        papyrus_test::RunTool(dir.path(), {"--all", "src", "-i", "src;" VELKO_TEST_IMPORTS, "-o", "out"}, dir.path() / "messages.txt");
    // One failed script is enough for exit code 1, even though the other 14 are still written.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.messages,
              "src/Bad.psc(3,3): variable x is undefined\n"
              "src/Bad.psc(4,3): Nope is not a function or does not exist\n"
              "velko-pex: 14 of 15 scripts compiled, 1 failed\n");
    for (const char* name : {"A", "B", "S0", "S11"}) EXPECT_TRUE(fs::exists(dir.path() / "out" / (std::string(name) + ".pex"))) << name;
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "Bad.pex"));

    // The same bytes on one thread as on many.
    fs::create_directories(dir.path() / "serial");
    const papyrus_test::ToolRun serial = papyrus_test::RunTool(
        dir.path(), {"--all", "src", "-j", "1", "-i", "src;" VELKO_TEST_IMPORTS, "-o", "serial"}, dir.path() / "serial.txt");
    // Equal messages show that the order of the report does not depend on which thread finishes
    // first.
    EXPECT_EQ(serial.messages, run.messages);
    for (const auto& entry : fs::directory_iterator(dir.path() / "out"))
        EXPECT_EQ(papyrus_test::ReadBytes(entry.path()), papyrus_test::ReadBytes(dir.path() / "serial" / entry.path().filename()))
            << entry.path().filename();

    // The same bytes as compiling each script alone.
    const std::vector<std::uint8_t> together = papyrus_test::ReadBytes(dir.path() / "out" / "S3.pex");
    fs::create_directories(dir.path() / "alone");
    // The import folders come as two -i options here and as one list split by a semicolon above;
    // the equal bytes show that both forms lead to the same result.
    const papyrus_test::ToolRun one =
        papyrus_test::RunTool(dir.path(), {"src/S3.psc", "-i", "src", "-i", VELKO_TEST_IMPORTS, "-o", "alone"}, dir.path() / "one.txt");
    EXPECT_EQ(one.exitCode, 0) << one.messages;
    EXPECT_EQ(papyrus_test::ReadBytes(dir.path() / "alone" / "S3.pex"), together);
}

// A flags file in the editor's format replaces the two known flags.
TEST(Script, FlagsFile) {
    TempDir dir;
    // The file covers the format's variants: a line comment, a block comment in front of a flag, a
    // list of places in braces, and a flag with no list. Tracked has no list and is accepted below
    // on a script, a property and a function.
    WriteText(dir.path() / "My.flg",
              "// the editor's two, and one of our own\n"
              "Flag Hidden 0 { Script Property }\n"
              "/* read by the condition system */ Flag Conditional 1 { Script Variable }\n"
              "Flag Tracked 7\n");
    WriteText(dir.path() / "T.psc", "Scriptname T Tracked\nInt Property P Auto Tracked\nFunction F() Tracked\nEndFunction\n");
    const papyrus_test::ToolRun run = papyrus_test::Compile(dir.path() / "T.psc", dir.path() / "T.pex", "", {"-f", (dir.path() / "My.flg").string()});
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    const pexread::ReadResult r = pexread::ReadPex(papyrus_test::ReadBytes(dir.path() / "T.pex"));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.file.userFlags.size(), 3u);
    // The name is expected in lower case although both the flags file and the script write
    // "Tracked".
    EXPECT_EQ(r.file.userFlags[2].name, "tracked");
    EXPECT_EQ(r.file.userFlags[2].bit, 7);
    // Index 7 gives the mask 1 << 7 = 0x80. On the auto property the flag stays on the property
    // record, unlike Conditional in the first test.
    EXPECT_EQ(r.file.objects[0].userFlags, 0x80u);
    EXPECT_EQ(r.file.objects[0].propertyRecords.at(0).userFlags, 0x80u);
    EXPECT_EQ(r.file.objects[0].states[0].functions.at(0).userFlags, 0x80u);

    WriteText(dir.path() / "Bad.flg", "Flag Hidden 0\nFlag Other 0\n");
    const papyrus_test::ToolRun bad = papyrus_test::Compile(dir.path() / "T.psc", dir.path() / "T.pex", "", {"-f", (dir.path() / "Bad.flg").string()});
    EXPECT_EQ(bad.exitCode, 2);
    // The position is that of the second index: in "Flag Other 0" the 0 is the twelfth character.
    // The text is searched for, not compared whole, because a full path may precede the file name.
    // Exit code 2 sets this apart from the 1 of a script that fails to compile.
    EXPECT_NE(bad.messages.find("Bad.flg(2,12): two flags share the index 0"), std::string::npos) << bad.messages;
}

}  // namespace
