// What the compiler accepts, read back through the independent reader: the
// Scriptname line's parent and flags, comments of every kind, continued
// lines, any letter case, arrays, defaults and both flag orders; and that
// the same source gives the same bytes in any folder and at any time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pex_reader.h"
#include "tool_run.h"

namespace {

using namespace papyrus_test;

// Compiles small scripts in temporary folders and checks what the reader finds in the .pex files.
// CompileAndRead serves the first two tests: it writes kScript as Other.psc, runs the compiler and
// returns the parsed file. The third test writes its own sources, because it varies their bytes.
// The expected names, docs and flags are tied word for word to kScript, so the two must change
// together.
const char kScript[] =
    "; a line comment before the header\n"
    "SCRIPTNAME Other extends Form conditional HIDDEN ;/ a block comment\n"
    "   over two lines /;\n"
    "{ The script's doc,\n"
    "    over two lines. }\n"
    "\n"
    "int[] FUNCTION Pick(Form[] akForms, int aiCount = -0x10, float afScale = 2, \\\n"
    "                   bool abAll = TRUE, string asName = \"a \\\"b\\\"\", Spell akSpell = none) NATIVE Global\n"
    "{ Picks. }\n"
    "Function Nothing() global native {On the same line.}\n"
    "Float Function Member(Other akOther, Float afValue = -1.5) native\n";

// Uses EXPECT because gtest's fatal checks cannot return from a function with a value. After a
// failure the caller still gets a File, so it must check sizes before it indexes.
pexread::File CompileAndRead(const fs::path& dir, const std::string& epoch) {
    WriteText(dir / "Other.psc", kScript);
    const ToolRun run = Compile(dir / "Other.psc", dir / "Other.pex", epoch);
    EXPECT_EQ(run.exitCode, 0) << run.messages;
    const pexread::ReadResult r = pexread::ReadPex(ReadBytes(dir / "Other.pex"));
    EXPECT_TRUE(r.ok) << r.error;
    return r.file;
}

TEST(AcceptedInput, EveryFormOfDeclarationIsStoredAsWritten) {
    TempDir dir;
    const pexread::File f = CompileAndRead(dir.path(), "1000");
    EXPECT_EQ(f.compilationTime, 1000u);
    EXPECT_EQ(f.modificationTime, 1000u);
    ASSERT_EQ(f.objects.size(), 1u);
    const pexread::Object& o = f.objects[0];
    EXPECT_EQ(o.name, "Other");
    EXPECT_EQ(o.parent, "Form");
    // The blanks next to the braces and the second line's indentation are dropped, while the line
    // break stays.
    EXPECT_EQ(o.doc, "The script's doc,\nover two lines.");
    EXPECT_EQ(o.userFlags, 3u) << "Hidden is bit 0, Conditional bit 1";
    ASSERT_EQ(o.states.size(), 1u);
    EXPECT_EQ(o.states[0].name, "");
    // From here to the end of the test this name hides the namespace fs.
    const auto& fs = o.states[0].functions;
    ASSERT_EQ(fs.size(), 3u);

    EXPECT_EQ(fs[0].name, "Pick");
    EXPECT_EQ(fs[0].returnType, "int[]");
    EXPECT_EQ(fs[0].doc, "Picks.");
    // Global is bit 0 and native bit 1, so both together give 1 + 2 = 3, in either order.
    EXPECT_EQ(fs[0].flags, 0x03);
    ASSERT_EQ(fs[0].params.size(), 6u);
    const char* types[] = {"Form[]", "int", "float", "bool", "string", "Spell"};
    const char* names[] = {"akForms", "aiCount", "afScale", "abAll", "asName", "akSpell"};
    // Only type and name are compared. That the defaults are accepted shows in the exit status 0.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(fs[0].params[i].type, types[i]);
        EXPECT_EQ(fs[0].params[i].name, names[i]);
    }
    EXPECT_EQ(fs[1].name, "Nothing");
    EXPECT_EQ(fs[1].returnType, "None");
    EXPECT_EQ(fs[1].doc, "On the same line.");
    EXPECT_EQ(fs[1].params.size(), 0u);
    EXPECT_EQ(fs[2].flags, 0x02) << "native without global";
    EXPECT_EQ(fs[2].doc, "");
}

TEST(AcceptedInput, SameSourceSameBytesInAnyFolder) {
    TempDir a, b;
    CompileAndRead(a.path(), "1797552000");
    CompileAndRead(b.path() / "deeper" / "still", "1797552000");
    EXPECT_EQ(ReadBytes(a.path() / "Other.pex"), ReadBytes(b.path() / "deeper" / "still" / "Other.pex"));

    // Without SOURCE_DATE_EPOCH the time is a fixed one, never the clock.
    const pexread::File unset = CompileAndRead(a.path(), "");
    EXPECT_EQ(unset.compilationTime, 1797552000u);
    EXPECT_EQ(unset.sourceName, "Other.psc") << "the file name only, no folder";
}

// Texts are stored in the game's 8-bit text (Windows-1252) whichever way the
// source is written: UTF-8, or UTF-16 of either byte order with its mark.
TEST(AcceptedInput, TextIsStoredAsWindows1252FromAnyEncoding) {
    // Every character of the bytes 0x80-0x9F that holds one, then é and a no-break space.
    const std::u16string characters = u"\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039"
                                      u"\u0152\u017D\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122"
                                      u"\u0161\u203A\u0153\u017E\u0178\u00E9\u00A0";
    std::string want;
    // Bytes in rising order match the order of the characters above: 32 bytes less the 5 skipped
    // ones give 27.
    for (unsigned byte = 0x80; byte <= 0x9F; ++byte)
        if (byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D) want += static_cast<char>(byte);
    want += "\xE9\xA0";
    const std::u16string source = u"Scriptname Text\n{" + characters + u"}\nFunction F() native\n";

    std::string utf8;
    // Each unit can be taken as a whole character, since the text has no surrogate pairs; a
    // character past U+FFFF would need them joined first.
    for (const char16_t c : source) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // For U+20AC the three bytes are 0xE2, 0x82 and 0xAC.
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    const struct {
        const char* name;
        std::string bytes;
    } sources[] = {{"UTF-8", utf8}, {"UTF-16 little-endian", Utf16(source, true)}, {"UTF-16 big-endian", Utf16(source, false)}};
    TempDir dir;
    std::vector<std::vector<std::uint8_t>> compiled;
    for (const auto& s : sources) {
        SCOPED_TRACE(s.name);
        // Every round uses the same file names, because the .pex holds the source's file name and
        // the whole files are compared below.
        WriteText(dir.path() / "Text.psc", s.bytes);
        const ToolRun run = Compile(dir.path() / "Text.psc", dir.path() / "Text.pex", "1000");
        // A failure here ends the whole test, so the comparisons after the loop never index a
        // missing result.
        ASSERT_EQ(run.exitCode, 0) << run.messages;
        compiled.push_back(ReadBytes(dir.path() / "Text.pex"));
        const pexread::ReadResult r = pexread::ReadPex(compiled.back());
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.file.objects.size(), 1u);
        EXPECT_EQ(r.file.objects[0].doc, want);
    }
    EXPECT_EQ(compiled[1], compiled[0]);
    EXPECT_EQ(compiled[2], compiled[0]);
}

}  // namespace
