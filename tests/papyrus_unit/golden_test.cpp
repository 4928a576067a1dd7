// A short script and the bytes its .pex must hold, written out here by hand
// from the format's description field by field, so that a wrong byte order,
// a wrong size or a missing string shows as a named field. The same
// comparison shows that each planted writer fault is caught.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "faulty_writer.h"
#include "parser.h"
#include "tests/support/pex_reader.h"
#include "pex_writer.h"
#include "tool_run.h"

namespace {

using namespace papyrus_test;

const char kGoldenScript[] =
    "Scriptname Golden Hidden\n"
    "{Two natives.}\n"
    "\n"
    "Int Function Twice(Int aiValue = 2) global native\n"
    "{Doubles.}\n"
    "\n"
    "Function Member(Float[] afList) native\n";

// 2026-12-18 00:00 UTC, 0x6B247780.
const char kEpoch[] = "1797552000";
constexpr std::uint64_t kEpochValue = 1797552000;

struct Field {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string text = "";  // the characters after a string's length
};

// Strings are numbered in the order the compiler first uses them:
//  0 hidden  1 conditional  2 Golden  3 (empty)  4 "Two natives."  5 Twice  6 Int  7 "Doubles."
//  8 aiValue  9 Member  10 None  11 afList  12 Float[]
const std::vector<Field> kGolden = {
    {"magic", {0xFA, 0x57, 0xC0, 0xDE}},
    {"major version", {0x03}},
    {"minor version", {0x02}},
    {"game id", {0x00, 0x01}},
    {"compilation time", {0x00, 0x00, 0x00, 0x00, 0x6B, 0x24, 0x77, 0x80}},
    {"source file name", {0x00, 0x0A}, "Golden.psc"},
    {"user name", {0x00, 0x09}, "velko-pex"},
    {"machine name", {0x00, 0x0C}, "reproducible"},
    {"string count", {0x00, 0x0D}},
    {"string 0", {0x00, 0x06}, "hidden"},
    {"string 1", {0x00, 0x0B}, "conditional"},
    {"string 2", {0x00, 0x06}, "Golden"},
    {"string 3", {0x00, 0x00}},
    {"string 4", {0x00, 0x0C}, "Two natives."},
    {"string 5", {0x00, 0x05}, "Twice"},
    {"string 6", {0x00, 0x03}, "Int"},
    {"string 7", {0x00, 0x08}, "Doubles."},
    {"string 8", {0x00, 0x07}, "aiValue"},
    {"string 9", {0x00, 0x06}, "Member"},
    {"string 10", {0x00, 0x04}, "None"},
    {"string 11", {0x00, 0x06}, "afList"},
    {"string 12", {0x00, 0x07}, "Float[]"},
    {"debug flag", {0x01}},
    {"modification time", {0x00, 0x00, 0x00, 0x00, 0x6B, 0x24, 0x77, 0x80}},
    {"debug function count", {0x00, 0x00}},
    {"user flag count", {0x00, 0x02}},
    {"user flag hidden: name", {0x00, 0x00}},
    {"user flag hidden: bit", {0x00}},
    {"user flag conditional: name", {0x00, 0x01}},
    {"user flag conditional: bit", {0x01}},
    {"object count", {0x00, 0x01}},
    {"object name", {0x00, 0x02}},
    // 4 (itself) + 16 (parent to state count) + 4 (state name, function
    // count) + 21 + 21 (two functions of one parameter each) = 66
    {"object size", {0x00, 0x00, 0x00, 0x42}},
    {"object parent class name", {0x00, 0x03}},
    {"object doc string", {0x00, 0x04}},
    {"object user flags", {0x00, 0x00, 0x00, 0x01}},
    {"object auto state name", {0x00, 0x03}},
    {"object variable count", {0x00, 0x00}},
    {"object property count", {0x00, 0x00}},
    {"object state count", {0x00, 0x01}},
    {"state name", {0x00, 0x03}},
    {"state function count", {0x00, 0x02}},
    {"Twice: name", {0x00, 0x05}},
    {"Twice: return type", {0x00, 0x06}},
    {"Twice: doc string", {0x00, 0x07}},
    {"Twice: user flags", {0x00, 0x00, 0x00, 0x00}},
    {"Twice: flags", {0x03}},
    {"Twice: parameter count", {0x00, 0x01}},
    {"Twice: parameter 0 name", {0x00, 0x08}},
    {"Twice: parameter 0 type", {0x00, 0x06}},
    {"Twice: local count", {0x00, 0x00}},
    {"Twice: instruction count", {0x00, 0x00}},
    {"Member: name", {0x00, 0x09}},
    {"Member: return type", {0x00, 0x0A}},
    {"Member: doc string", {0x00, 0x03}},
    {"Member: user flags", {0x00, 0x00, 0x00, 0x00}},
    {"Member: flags", {0x02}},
    {"Member: parameter count", {0x00, 0x01}},
    {"Member: parameter 0 name", {0x00, 0x0B}},
    {"Member: parameter 0 type", {0x00, 0x0C}},
    {"Member: local count", {0x00, 0x00}},
    {"Member: instruction count", {0x00, 0x00}},
};

std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t n) {
    std::string out;
    char b[4];
    for (std::size_t i = from; i < from + n && i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02X ", bytes[i]);
        out += b;
    }
    return out.empty() ? "nothing" : out;
}

// The first field whose bytes differ, named, or empty when all agree.
std::string FirstDifference(const std::vector<std::uint8_t>& actual) {
    std::size_t at = 0;
    for (const Field& f : kGolden) {
        std::vector<std::uint8_t> want = f.bytes;
        want.insert(want.end(), f.text.begin(), f.text.end());
        const bool same = actual.size() >= at + want.size() &&
                          std::equal(want.begin(), want.end(), actual.begin() + static_cast<std::ptrdiff_t>(at));
        if (!same)
            return std::string(f.name) + " at offset " + std::to_string(at) + ": expected " + Hex(want, 0, want.size()) +
                   ", found " + Hex(actual, at, want.size());
        at += want.size();
    }
    if (actual.size() != at) return "end of file at offset " + std::to_string(at) + ": " + std::to_string(actual.size() - at) + " bytes too many";
    return "";
}

std::vector<std::uint8_t> GoldenBytes() {
    std::vector<std::uint8_t> out;
    for (const Field& f : kGolden) {
        out.insert(out.end(), f.bytes.begin(), f.bytes.end());
        out.insert(out.end(), f.text.begin(), f.text.end());
    }
    return out;
}

TEST(GoldenFile, TheCompilerWritesEveryFieldAsTheFormatSays) {
    TempDir dir;
    WriteText(dir.path() / "Golden.psc", kGoldenScript);
    const ToolRun run = Compile(dir.path() / "Golden.psc", dir.path() / "Golden.pex", kEpoch);
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_EQ(FirstDifference(ReadBytes(dir.path() / "Golden.pex")), "");
}

// The reader agrees with the hand-written bytes, so that what it says about
// the shipped script can be trusted.
TEST(GoldenFile, TheReaderReadsTheHandWrittenBytes) {
    const pexread::ReadResult r = pexread::ReadPex(GoldenBytes());
    ASSERT_TRUE(r.ok) << r.error;
    const pexread::File& f = r.file;
    EXPECT_EQ(f.compilationTime, kEpochValue);
    EXPECT_EQ(f.modificationTime, kEpochValue);
    EXPECT_EQ(f.sourceName, "Golden.psc");
    ASSERT_EQ(f.userFlags.size(), 2u);
    EXPECT_EQ(f.userFlags[1].name, "conditional");
    EXPECT_EQ(f.userFlags[1].bit, 1);
    ASSERT_EQ(f.objects.size(), 1u);
    const pexread::Object& o = f.objects[0];
    EXPECT_EQ(o.name, "Golden");
    EXPECT_EQ(o.doc, "Two natives.");
    EXPECT_EQ(o.userFlags, 1u);
    ASSERT_EQ(o.states.size(), 1u);
    ASSERT_EQ(o.states[0].functions.size(), 2u);
    const pexread::Function& member = o.states[0].functions[1];
    EXPECT_EQ(member.name, "Member");
    EXPECT_EQ(member.returnType, "None");
    EXPECT_EQ(member.flags, 0x02);
    ASSERT_EQ(member.params.size(), 1u);
    EXPECT_EQ(member.params[0].type, "Float[]");

    // A malformed file is refused with the field named.
    std::vector<std::uint8_t> cut = GoldenBytes();
    cut.pop_back();
    EXPECT_NE(pexread::ReadPex(cut).error.find("instruction count"), std::string::npos) << pexread::ReadPex(cut).error;
    std::vector<std::uint8_t> longer = GoldenBytes();
    longer.push_back(0);
    EXPECT_NE(pexread::ReadPex(longer).error.find("end of file"), std::string::npos);
    std::vector<std::uint8_t> badRef = GoldenBytes();
    badRef[badRef.size() - 5] = 0x0D;  // Member's parameter type: string 13 of 13
    EXPECT_NE(pexread::ReadPex(badRef).error.find("parameter 0 type"), std::string::npos) << pexread::ReadPex(badRef).error;
}

// Each fault planted in the tests' copy of the writer changes the golden
// file, and the comparison names the field it broke; the reader refuses the
// file whose size field is wrong. The copy without a fault writes what the
// product's writer writes.
TEST(WriterFaults, EachIsNamedByTheGoldenComparison) {
    struct Case {
        pexfault::Fault fault;
        const char* field;  // the first field the comparison names
    };
    const Case cases[] = {
        {pexfault::Fault::LittleEndianObjectFlags, "object user flags at"},
        {pexfault::Fault::SizeWithoutItself, "object size at"},
        {pexfault::Fault::FunctionFlagsSwapped, "Member: flags at"},
        {pexfault::Fault::FunctionDocLeftOut, "string count at"},
    };
    pex::WriteOptions options;
    options.sourceName = "Golden.psc";
    options.time = kEpochValue;
    const pex::Script script = pex::ParseScript(kGoldenScript);
    ASSERT_EQ(FirstDifference(pex::WritePex(script, options)), "") << "the product's writer must match";
    ASSERT_EQ(pexfault::WritePex(script, options, pexfault::Fault::None), pex::WritePex(script, options))
        << "the tests' copy must write what the product's writer writes";
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = pexfault::WritePex(script, options, c.fault);
        const std::string difference = FirstDifference(bytes);
        EXPECT_EQ(difference.rfind(c.field, 0), 0u) << c.field << " expected first, the comparison says: " << difference;
        if (c.fault == pexfault::Fault::SizeWithoutItself) {
            const pexread::ReadResult r = pexread::ReadPex(bytes);
            EXPECT_NE(r.error.find("object 0 size"), std::string::npos) << r.error;
        }
    }
}

}  // namespace
