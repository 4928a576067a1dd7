// Checks of velko-host's pieces in one program: the argument converter's
// number rules, the declarations read from the script source, and a run's
// JSON parsed back and compared with the records the simulated host holds
// afterwards, read at their own byte offsets.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "simulator/calls.h"
#include "simulator/declarations.h"
#include "simulator/report.h"
#include "simulator/scenario.h"
#include "simulator/world.h"
#include "testhost/facts.h"
#include "testhost/plugin.h"
#include "testhost/sim.h"

namespace {

using namespace simulator;

TEST(Converter, IntegersTakeOneSignAndDigitsOnly) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"5", true, 5},          {"+5", true, 5},           {"-5", true, 0xFFFFFFFB},
        {"2147483647", true, 0x7FFFFFFF}, {"-2147483648", true, 0x80000000},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"++5", false, 0},
        {"+-5", false, 0},       {"-+5", false, 0},         {"--5", false, 0},
        {"", false, 0},          {"+", false, 0},           {" 5", false, 0},
        {"5 ", false, 0},        {"0x10", false, 0},        {"2.0", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t bits = 0;
        EXPECT_EQ(ParseInt(c.text, &bits), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(bits, c.bits) << "'" << c.text << "'";
        }
    }
    std::uint32_t bits = 0;
    EXPECT_TRUE(ParseInt("4294967295", &bits, true));
    EXPECT_EQ(bits, 0xFFFFFFFFu);
}

TEST(Converter, FloatsAreDecimalNumbers) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    };
    const Case cases[] = {
        {"2", true, 2.0f},   {"-0.5", true, -0.5f}, {"+1.5e3", true, 1500.0f}, {".25", true, 0.25f},
        {"1.", true, 1.0f},  {"inf", false, 0},     {"nan", false, 0},         {"0x1p3", false, 0},
        {"1e39", false, 0},  {"+-1", false, 0},     {"1e", false, 0},          {".", false, 0},
    };
    for (const Case& c : cases) {
        float v = 0;
        EXPECT_EQ(ParseFloat(c.text, &v), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << "'" << c.text << "'";
        }
    }
}

TEST(Declarations, ReadWithCommentsOfOneOrMoreLines) {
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
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].name, "One");
    EXPECT_EQ(d[0].text, "Int Function One(Spell akSpell)");
    EXPECT_EQ(d[0].doc, "One line.");
    EXPECT_EQ(d[1].text, "Float[] Function Two(Float[] afValues, Int aiCount)");
    EXPECT_EQ(d[1].doc, "First line,\nsecond line.");
    EXPECT_EQ(d[2].name, "Three");
    EXPECT_EQ(d[2].doc, "");
}

// The built-in script source declares exactly what the plugin registers,
// each with a comment, so help has an answer for every function.
TEST(Declarations, CoverEveryRegisteredFunction) {
    sim::Host& host = sim::Host::Get();
    host.Reset();
    sim::Loader loader;
    const StartedPlugin plugin = StartPlugin(host, loader);
    ASSERT_TRUE(plugin.registered);
    std::vector<std::string> registered, declared;
    for (const sim::RegisteredFunction& f : plugin.functions) registered.push_back(f.name);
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

using sim::F32;
using sim::Ptr;
using sim::U32;
namespace effect_at = sim::effect_at;
namespace entry_at = sim::entry_at;
namespace form_at = sim::form_at;
namespace spell_at = sim::spell_at;

// The merge example run through the plugin; its JSON against the records.
TEST(JsonReport, ReadsBackAsTheRecordsTheHostHolds) {
    sim::Host& host = sim::Host::Get();
    host.Reset();
    sim::Loader loader;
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
        EXPECT_EQ(form.at("id").get<std::uint32_t>(), U32(record, form_at::kFormId));
        const nlohmann::json& f = form.at("fields");
        EXPECT_EQ(f.at("deleted"), false);
        if (form.at("kind") == "magic_effect") {
            EXPECT_EQ(f.at("flags").get<std::int32_t>(), static_cast<std::int32_t>(U32(record, effect_at::kCostFlags)));
            EXPECT_EQ(f.at("code_88").get<std::int32_t>(), static_cast<std::int32_t>(U32(record, effect_at::kExtraFactorGate)));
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
