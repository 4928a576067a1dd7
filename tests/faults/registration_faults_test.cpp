// Registration while the host fails: the heap refusing blocks, one at a time
// or from any point on, and the registry knowing no script class for any
// form type.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/signatures.h"
#include "testhost/fixture.h"

namespace {

using foundation::Signatures;
using testhost::Word;

// The type words an object declares, read at their raw offsets: the result,
// and the parameter table whose length is the 16-bit count.
struct Declared {
    std::uint32_t result = 0;
    std::vector<std::uint32_t> params;
};
Declared DeclaredTypes(IFunction* f) {
    Declared d;
    namespace at = testhost::function_at;
    d.result = testhost::U32(f, at::kResultType);
    const std::uint32_t count = testhost::U16(f, at::kParamCount);
    const void* table = testhost::Ptr(f, at::kParams);
    for (std::uint32_t i = 0; i < count; ++i) d.params.push_back(testhost::U32(table, at::kParamEntrySize * i + at::kParamType));
    return d;
}

std::string NameOf(IFunction* f) {
    const auto* ref = reinterpret_cast<const StringCache::Ref*>(testhost::CallSlot(f, 1));
    return ref && ref->data ? ref->data : "<no name>";
}

using RegistrationFaults = testhost::LoadedPluginTest;

// A refusal plan of the heap during one registration, and the rows it leaves
// out. Each row asks the heap for its object; the host's init then takes the
// row's parameter table from the same heap, so request numbers count both.
struct Refusal {
    std::string name;
    std::set<long> refuseAt;        // requests answered with null
    long refuseAfter = -1;          // blocks granted before every later request is refused; -1: no limit
    std::set<std::string> skipped;  // rows left out
    std::size_t skippedFrom = ~std::size_t{0};  // and every row from this one on
};

// The hand-picked plans, each with the rows it must leave out written out,
// then every refusal point of a full registration: from "the first block is
// refused" to "nothing is refused", and each row's block refused alone.
std::vector<Refusal> RefusalPlans() {
    std::vector<Refusal> plans = {
        {"first row", {0}, -1, {"SetNthLevelItemCount"}},
        {"the flagged row", {14}, -1, {"GetArmorTemplate"}},
        {"last row", {76}, -1, {"MergeSpells"}},
        {"two rows: the second refusal counts the first", {2, 5}, -1, {"GetWeaponEnchCount", "DeletePersistent"}},
        {"every row", {}, 0, {}, 0},
        {"from GetLightDuration on", {}, 16, {}, 8},
    };
    const std::size_t rows = Signatures().size();
    for (long n = 0; n <= static_cast<long>(2 * rows); ++n)  // two blocks per granted row
        plans.push_back({"refused after " + std::to_string(n) + " blocks", {}, n, {},
                         std::min(rows, static_cast<std::size_t>(n + 1) / 2)});
    for (std::size_t row = 0; row < rows; ++row)
        plans.push_back({std::string("only ") + Signatures()[row].name + " refused",
                         {static_cast<long>(2 * row)}, -1, {Signatures()[row].name}});
    return plans;
}

// The rows that got a block are built and added in table order, the refused
// ones are left out (no null reaches the registry), the flags are applied
// whether or not the flagged row's object was made, what was added works, and
// destroying it gives back every block.
TEST_F(RegistrationFaults, HeapRefusalsLeaveOutExactlyTheRefusedRows) {
    for (const Refusal& plan : RefusalPlans()) {
        SCOPED_TRACE(plan.name);
        host.DestroyAddedFunctions();
        host.Reset();
        const std::size_t start = host.LiveBlocks();
        host.Faults().heapRefuseAt = plan.refuseAt;
        host.Faults().heapRefuseAfter = plan.refuseAfter;
        ASSERT_TRUE(loader.Register(host.Registry()));
        host.Faults() = testhost::FaultPlan{};

        std::vector<std::string> want;
        for (std::size_t i = 0; i < Signatures().size(); ++i)
            if (i < plan.skippedFrom && !plan.skipped.count(Signatures()[i].name)) want.push_back(Signatures()[i].name);
        const std::vector<IFunction*> added = host.AddedFunctions();
        std::vector<std::string> names;
        for (IFunction* f : added) names.push_back(NameOf(f));
        EXPECT_EQ(names, want);

        // Each row asks for one block; a granted block is built and added
        // before the next row asks.
        std::vector<std::uint64_t> granted;
        std::size_t asked = 0;
        const std::vector<testhost::Call> calls = host.Calls();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].routine == "HostHeapAllocate") {
                ++asked;
                EXPECT_EQ(calls[i].args[0], testhost::function_at::kSize);
                if (calls[i].args[3] != 0) granted.push_back(calls[i].args[3]);
            } else if (calls[i].routine == "ScriptRegistry::AddFunction") {
                ASSERT_FALSE(granted.empty()) << "an object was added before any block was granted";
                EXPECT_EQ(calls[i].args[0], granted.back()) << "call " << i << " adds another block than the last granted";
            }
        }
        EXPECT_EQ(asked, Signatures().size());
        EXPECT_EQ(host.CountCalls("ScriptRegistry::AddFunction"), granted.size());
        EXPECT_EQ(host.CountCalls("HostNativeFunctionInit"), granted.size());
        ASSERT_EQ(added.size(), granted.size());
        for (std::size_t i = 0; i < added.size(); ++i) EXPECT_EQ(Word(added[i]), granted[i]);

        const std::vector<testhost::Call> flags = host.CallsTo("ScriptRegistry::ApplyFunctionFlags");
        ASSERT_EQ(flags.size(), 1u);
        EXPECT_EQ(flags[0].text, "VelkoToolsPluginScript|GetArmorTemplate");
        EXPECT_EQ(flags[0].args, std::vector<std::uint64_t>{1});
        EXPECT_EQ(calls.back().routine, "ScriptRegistry::ApplyFunctionFlags");

        if (IFunction* hex = host.Function("HexString2Int")) {
            const testhost::Host::DispatchResult r = host.Dispatch(hex, {host.StringCell("7f")});
            EXPECT_TRUE(r.answered);
            EXPECT_EQ(r.result.type, script_type::kInt);
            EXPECT_EQ(r.result.payload, 0x7Fu);
        }

        host.DestroyAddedFunctions();
        EXPECT_EQ(host.LiveBlocks(), start) << "blocks left behind";
        EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    }
}

// A registry that finds no class for any form type: the constructors declare
// 0 wherever a class (or an array of a class) was needed, keep every other
// type, and take no class-info reference.
TEST_F(RegistrationFaults, NoScriptClassDeclaresZeroForFormTypes) {
    host.Faults().classInfoForTypeFails = true;
    ASSERT_TRUE(loader.Register(host.Registry()));
    host.Faults().classInfoForTypeFails = false;
    EXPECT_GT(host.CountCalls("ScriptRegistry::ClassInfoForType"), 0u);

    const std::vector<IFunction*> added = host.AddedFunctions();
    ASSERT_EQ(added.size(), Signatures().size());
    auto expected = [](std::string_view token) {
        const std::uint32_t word = foundation::TypeWord(token);
        return word > script_type::kLastBasic ? 0u : word;
    };
    for (std::size_t i = 0; i < added.size(); ++i) {
        const foundation::Signature& s = Signatures()[i];
        SCOPED_TRACE(s.name);
        const Declared d = DeclaredTypes(added[i]);
        EXPECT_EQ(d.result, expected(s.result));
        ASSERT_EQ(d.params.size(), s.params.size());
        for (std::size_t p = 0; p < s.params.size(); ++p)
            EXPECT_EQ(d.params[p], expected(s.params[p])) << "parameter " << p << " (" << s.params[p] << ")";
    }
    for (const char* className : {"Form", "Spell", "Armor", "Light", "Weather", "LeveledItem", "Enchantment", "Sound",
                                  "SoundDescriptor", "MagicEffect", "Perk"}) {
        EXPECT_EQ(host.ClassByName(className)->refCount, 1u) << className;
    }

    // Objects built this way still run: a spell argument needs no class.
    std::uint8_t* spell = host.NewForm(testhost::form_code::kSpell, testhost::spell_at::kSize);
    testhost::PutU32(spell, testhost::spell_at::kSpellType, 9);
    const testhost::Host::DispatchResult r = host.Dispatch(host.Function("GetSpellType"), {host.ObjectCell(spell)});
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.result.type, script_type::kInt);
    EXPECT_EQ(r.result.payload, 9u);
}

}  // namespace
