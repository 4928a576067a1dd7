// Checks of velko-host's pieces in one program: the argument reader's rules
// for numbers and texts, the crash handlers' status, the declarations read
// from the script source, the kinds table's rows, and a run's JSON parsed
// back and compared with the records the simulated host holds afterwards,
// read at their own byte offsets.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "simulator/calls.h"
#include "simulator/crash.h"
#include "simulator/declarations.h"
#include "simulator/kinds.h"
#include "simulator/argument_text.h"
#include "simulator/report.h"
#include "simulator/scenario.h"
#include "simulator/value.h"
#include "simulator/world.h"
#include "testhost/facts.h"
#include "testhost/plugin.h"
#include "testhost/sim.h"

namespace {

using namespace simulator;

TEST(Converter, IntegersTakeOneSignAndDigitsOnly) {
    constexpr Parsed ok = Parsed::kOk, bad = Parsed::kMalformed, range = Parsed::kOutOfRange;
    struct Case {
        const char* text;
        Parsed parsed;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"5", ok, 5},          {"+5", ok, 5},           {"-5", ok, 0xFFFFFFFB},
        {"2147483647", ok, 0x7FFFFFFF}, {"-2147483648", ok, 0x80000000},
        {"2147483648", range, 0}, {"-2147483649", range, 0}, {"99999999999999999999999", range, 0},
        {"++5", bad, 0},       {"+-5", bad, 0},         {"-+5", bad, 0},       {"--5", bad, 0},
        {"", bad, 0},          {"+", bad, 0},           {" 5", bad, 0},        {"5 ", bad, 0},
        {"0x10", bad, 0},      {"2.0", bad, 0},         {"99999999999999999999999x", bad, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t bits = 0;
        EXPECT_EQ(ParseInt(c.text, &bits), c.parsed) << "'" << c.text << "'";
        if (c.parsed == ok) {
            EXPECT_EQ(bits, c.bits) << "'" << c.text << "'";
        }
    }
    std::uint32_t bits = 0;
    EXPECT_EQ(ParseInt("4294967295", &bits, true), ok);
    EXPECT_EQ(bits, 0xFFFFFFFFu);
}

// Floats are read to their bits: signed zeros, infinities and NaNs by their
// text, and each text a float prints as reads back to the same bits.
TEST(Converter, FloatsAreDecimalNumbersOrTheSpecialTexts) {
    constexpr Parsed ok = Parsed::kOk, bad = Parsed::kMalformed, range = Parsed::kOutOfRange;
    struct Case {
        const char* text;
        Parsed parsed;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"2", ok, 0x40000000},   {"-0.5", ok, 0xBF000000},  {"+1.5e3", ok, 0x44BB8000}, {".25", ok, 0x3E800000},
        {"1.", ok, 0x3F800000},  {"0", ok, 0},              {"-0", ok, 0x80000000},     {"-0.0", ok, 0x80000000},
        {"inf", ok, 0x7F800000}, {"+inf", ok, 0x7F800000},  {"-inf", ok, 0xFF800000},   {"nan", ok, 0x7FC00000},
        {"-nan", ok, 0xFFC00000}, {"nan:0x7FC00001", ok, 0x7FC00001}, {"nan:0x7F800001", ok, 0x7F800001},
        {"nan:0x3F800000", bad, 0}, {"nan:0x7F800000", bad, 0}, {"nan:0x7FC0", bad, 0},  {"NaN", bad, 0},
        {"Infinity", bad, 0},    {"0x1p3", bad, 0},         {"+-1", bad, 0},            {"1e", bad, 0},
        {".", bad, 0},           {"1e39", range, 0},        {"-1e39", range, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t bits = 0;
        EXPECT_EQ(ParseFloat(c.text, &bits), c.parsed) << "'" << c.text << "'";
        if (c.parsed == ok) {
            EXPECT_EQ(bits, c.bits) << "'" << c.text << "'";
            EXPECT_EQ(ParseFloat(FloatText(c.bits), &bits), ok) << FloatText(c.bits);
            EXPECT_EQ(bits, c.bits) << "'" << c.text << "' printed as " << FloatText(c.bits);
        }
    }
    EXPECT_EQ(FloatText(0x80000000), "-0.0");
    EXPECT_EQ(FloatText(0x40000000), "2.0");
    EXPECT_EQ(FloatText(0x7FC00001), "nan:0x7FC00001");
}

TEST(Converter, StringsTakeTheLanguagesEscapesAndNoNul) {
    struct Case {
        std::string written;
        bool ok;
        std::string text;  // or a fragment of the error
    };
    const Case cases[] = {
        {R"("plain")", true, "plain"},
        {R"("a \"quoted\" word")", true, R"(a "quoted" word)"},
        {R"("back\\slash")", true, R"(back\slash)"},
        {R"("two\nlines\tand a tab")", true, "two\nlines\tand a tab"},
        {R"("")", true, ""},
        {R"("bad \x escape")", false, R"(unknown escape \x)"},
        {R"("ends in \")", false, "lone backslash"},
        {R"("in"side")", false, "is no String"},
        {R"(unquoted)", false, "is no String"},
        {std::string("\"nul\0inside\"", 12), false, "cannot hold a NUL"},
    };
    for (const Case& c : cases) {
        std::string text, error;
        EXPECT_EQ(ParseQuotedString(c.written, &text, &error), c.ok) << c.written;
        if (c.ok) {
            EXPECT_EQ(text, c.text) << c.written;
        } else {
            EXPECT_NE(error.find(c.text), std::string::npos) << c.written << ": " << error;
        }
    }
    // A quoted comma or bracket does not split the arguments, an escaped quote does not end the text.
    std::vector<std::string> parts;
    ASSERT_TRUE(SplitArguments(R"( "a, [b" , [1.0, 2.0], "c\", d" )", &parts));
    EXPECT_EQ(parts, (std::vector<std::string>{R"("a, [b")", "[1.0, 2.0]", R"("c\", d")"}));
}

TEST(Declarations, ReadWithCommentsOfOneOrMoreLines) {
    // The three declarations differ on purpose: a comment on one line, a parameter list continued
    // by a backslash with a comment of several lines, and no comment at all. The case and order of
    // the closing keywords vary too.
    const char* source =
        "Scriptname S Hidden\n"
        "{ The script. }\n"
        "Int Function One(Spell akSpell) global native\n"
        "{ One line. }\n"
        "Float[] Function Two(Float[] afValues, \\\n"
        "                     Int aiCount) Global Native\n"
        "{\n"
        "  First line,\n"
        "    second line.\n"
        "}\n"
        "Function Three() native global\n";
    const std::vector<Declaration> d = ParseDeclarations(source);
    // An assertion that stops the test, since the lines below index three elements.
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].name, "One");
    // The kept text ends at the closing parenthesis; global and native are dropped.
    EXPECT_EQ(d[0].text, "Int Function One(Spell akSpell)");
    EXPECT_EQ(d[0].doc, "One line.");
    // The continued line is joined with a single blank in place of the backslash, the line break
    // and the indentation.
    EXPECT_EQ(d[1].text, "Float[] Function Two(Float[] afValues, Int aiCount)");
    // Each line of the comment loses its indentation, but the break between them stays.
    EXPECT_EQ(d[1].doc, "First line,\nsecond line.");
    EXPECT_EQ(d[2].name, "Three");
    EXPECT_EQ(d[2].doc, "");
}

// The built-in script source declares exactly what the plugin registers,
// each with a comment, so help has an answer for every function.
TEST(Declarations, CoverEveryRegisteredFunction) {
    testhost::Host& host = testhost::Host::Get();
    host.Reset();
    testhost::Loader loader;
    const StartedPlugin plugin = StartPlugin(host, loader);
    ASSERT_TRUE(plugin.registered);
    std::vector<std::string> registered, declared;
    for (const testhost::RegisteredFunction& f : plugin.functions) registered.push_back(f.name);
    for (const Declaration& d : ParseDeclarations(ScriptSource())) {
        declared.push_back(d.name);
        EXPECT_FALSE(d.doc.empty()) << d.name;
    }
    std::sort(registered.begin(), registered.end());
    std::sort(declared.begin(), declared.end());
    EXPECT_EQ(declared, registered);
    EXPECT_EQ(declared.size(), 39u);
    host.DestroyAddedFunctions();
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
}

// A crash of the program or of the plugin ends with status 5 and says so,
// whatever faulted (under wine a page fault would otherwise end with 5 by
// chance, a stack overflow with 0), run as velko-host runs its work.
volatile int gNever = -1;

int Deeper(int n) {
    volatile char frame[512];
    frame[0] = static_cast<char>(n);
    if (n == gNever) return 0;
    return Deeper(n + 1) + frame[0];
}

TEST(CrashDeathTest, EndsWithItsOwnStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ExitOnCrash("velko-host", 5);
            RunGuarded([] {
                // Not null, which the sanitizers' build would report before the fault.
                int* volatile nowhere = reinterpret_cast<int*>(std::uintptr_t{16});
                *nowhere = 1;
                return 0;
            });
        },
        testing::ExitedWithCode(5), "velko-host: crashed");
    // Small frames: under wine the filter may find no stack left, and the run's
    // thread is then ended without a word.
    EXPECT_EXIT(
        {
            ExitOnCrash("velko-host", 5);
            RunGuarded([] { return Deeper(0); });
        },
        testing::ExitedWithCode(5), "velko-host: crashed");
#if defined(_WIN32)
    // What wine does when even the reserve is too small: the thread ends silently.
    EXPECT_EXIT(
        {
            ExitOnCrash("velko-host", 5);
            RunGuarded([]() -> int { ExitThread(0); });
        },
        testing::ExitedWithCode(5), "velko-host: crashed: the thread of the run ended unfinished");
#endif
    EXPECT_EXIT(
        {
            ExitOnCrash("velko-host", 5);
            RunGuarded([]() -> int { std::terminate(); });
        },
        testing::ExitedWithCode(5), "velko-host: crashed: an internal error");
}

using testhost::F32;
using testhost::Ptr;
using testhost::U32;
namespace effect_at = testhost::effect_at;
namespace entry_at = testhost::entry_at;
namespace form_at = testhost::form_at;
namespace spell_at = testhost::spell_at;

// Every row of the kinds table stays inside its record: a field past the end
// would be written into the simulated host's guard bytes.
TEST(Kinds, EveryFieldLiesInsideItsRecord) {
    for (const KindSpec& k : Kinds()) {
        SCOPED_TRACE(k.name);
        EXPECT_GE(k.size, form_at::kFormId + 4);
        for (const FieldSpec& f : k.fields) {
            EXPECT_LE(f.offset + f.bytes, k.size) << f.name;
            EXPECT_TRUE(f.bytes == 1 || f.bytes == 2 || f.bytes == 4) << f.name;
            EXPECT_NE(f.offset, form_at::kFormId) << f.name;
        }
        for (const ListSpec& l : k.lists) {
            EXPECT_LE(l.listOffset + 4, k.size) << l.name;
            EXPECT_LE(l.countOffset + l.countBytes, k.size) << l.name;
            EXPECT_LE(std::uint64_t{l.most}, (std::uint64_t{1} << (8 * l.countBytes)) - 1) << l.name;
            for (const FieldSpec& f : l.fields) EXPECT_LE(f.offset + f.bytes, l.entrySize) << l.name << "." << f.name;
        }
        EXPECT_EQ(FindKind(k.name), &k);
    }
}

// The merge example run through the plugin; its JSON against the records.
TEST(JsonReport, ReadsBackAsTheRecordsTheHostHolds) {
    testhost::Host& host = testhost::Host::Get();
    host.Reset();
    testhost::Loader loader;
    const StartedPlugin plugin = StartPlugin(host, loader);
    ASSERT_TRUE(plugin.registered);
    const Scenario scenario = ReadScenarioFile(VELKO_EXAMPLES "/02-merge-spells.toml");
    World world(host, scenario);
    std::vector<PreparedCall> calls;
    for (const CallSpec& c : scenario.calls) calls.push_back(PrepareCall(plugin, world, c, scenario.file));
    std::vector<CallOutcome> outcomes;
    for (const PreparedCall& c : calls) outcomes.push_back(MakeCall(host, world, c));
    const nlohmann::json doc = nlohmann::json::parse(JsonReport({scenario.file, &plugin, &world, &outcomes, {}}));

    // A form by name; its record read at the host's offsets.
    auto name = [&](const void* form) -> nlohmann::json { return form ? nlohmann::json(world.NameOf(form)) : nullptr; };
    std::size_t spells = 0;
    for (const nlohmann::json& form : doc.at("forms")) {
        const std::string formName = form.at("name");
        SCOPED_TRACE(formName);
        const void* record = world.Find(formName);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(form.at("id"), FormIdText(U32(record, form_at::kFormId)));
        const nlohmann::json& f = form.at("fields");
        EXPECT_EQ(f.at("deleted"), false);
        if (form.at("kind") == "magic_effect") {
            EXPECT_EQ(f.at("cost_flags").get<std::int32_t>(), static_cast<std::int32_t>(U32(record, effect_at::kCostFlags)));
            EXPECT_EQ(f.at("extra_factor_gate").get<std::int32_t>(),
                      static_cast<std::int32_t>(U32(record, effect_at::kExtraFactorGate)));
            continue;
        }
        if (form.at("kind") != "spell") continue;
        ++spells;
        EXPECT_EQ(f.at("magicka_cost").get<std::int32_t>(), static_cast<std::int32_t>(U32(record, spell_at::kMagickaCost)));
        EXPECT_EQ(f.at("type").get<std::int32_t>(), static_cast<std::int32_t>(U32(record, spell_at::kSpellType)));
        EXPECT_EQ(f.at("cast_time").get<float>(), F32(record, spell_at::kCastTime));
        EXPECT_EQ(f.at("casting_type").get<std::int32_t>(), static_cast<std::int32_t>(U32(record, spell_at::kCastType)));
        EXPECT_EQ(f.at("delivery").get<std::int32_t>(), static_cast<std::int32_t>(U32(record, spell_at::kDelivery)));
        EXPECT_EQ(f.at("charge_time").get<float>(), F32(record, spell_at::kChargeTime));
        EXPECT_EQ(f.at("data_1c").get<std::int32_t>(), static_cast<std::int32_t>(U32(record, spell_at::kUnk1C)));
        EXPECT_EQ(f.at("perk"), name(Ptr(record, spell_at::kPerk)));
        EXPECT_EQ(f.at("flag_word").get<std::int32_t>(), static_cast<std::int32_t>(U32(record, spell_at::kMergeFlag)));
        const std::uint32_t count = U32(record, spell_at::kEffectCount);
        const void* list = Ptr(record, spell_at::kEffectList);
        // Every entry, and nothing beyond the count, is in the report.
        EXPECT_EQ(f.contains("effects[" + std::to_string(count) + "].cost"), false);
        for (std::uint32_t i = 0; i < count; ++i) {
            const void* entry = Ptr(list, 4 * i);
            const std::string at = "effects[" + std::to_string(i) + "].";
            EXPECT_EQ(f.at(at + "magnitude").get<float>(), F32(entry, entry_at::kMagnitude)) << at;
            EXPECT_EQ(f.at(at + "area").get<std::int32_t>(), static_cast<std::int32_t>(U32(entry, entry_at::kArea))) << at;
            EXPECT_EQ(f.at(at + "duration").get<std::int32_t>(), static_cast<std::int32_t>(U32(entry, entry_at::kDuration))) << at;
            EXPECT_EQ(f.at(at + "effect"), name(Ptr(entry, entry_at::kEffect))) << at;
            EXPECT_EQ(f.at(at + "cost").get<float>(), F32(entry, entry_at::kCost)) << at;
        }
    }
    EXPECT_EQ(spells, 3u);

    // The merge changed the target, and each field's last change leaves what
    // the record holds now.
    const nlohmann::json& merge = doc.at("calls").at(0);
    EXPECT_EQ(merge.at("result"), 1);
    EXPECT_EQ(merge.at("expect_met"), true);
    EXPECT_FALSE(merge.at("changes").empty());
    std::map<std::pair<std::string, std::string>, nlohmann::json> last;
    for (const nlohmann::json& call : doc.at("calls"))
        for (const nlohmann::json& change : call.at("changes")) {
            last[{change.at("form"), change.at("field")}] = change.at("after");
            EXPECT_NE(change.at("before"), change.at("after"));
        }
    for (const auto& [key, after] : last) {
        const auto form = std::find_if(doc.at("forms").begin(), doc.at("forms").end(),
                                       [&](const nlohmann::json& x) { return x.at("name") == key.first; });
        ASSERT_NE(form, doc.at("forms").end());
        EXPECT_EQ(form->at("fields").at(key.second), after) << key.first << "." << key.second;
    }
    EXPECT_EQ(doc.at("expectations").at("missed"), 0);

    host.DestroyAddedFunctions();
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
}

}  // namespace
