// Registration as the virtual machine sees it: the order of the registry
// calls, and what every added object answers about itself.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testhost/expected_table.h"
#include "testhost/fixture.h"
#include "testhost/registered.h"

namespace {
using table::ExpectedTable;
using table::kScriptClass;

// Query and load, then the registration callback with a clean call record.
class Registration : public sim::LoadedPluginTest {
protected:
    void SetUp() override {
        LoadedPluginTest::SetUp();
        if (HasFatalFailure()) return;
        host.ClearCalls();
        ASSERT_TRUE(loader.Register(host.Registry()));
        calls = host.Calls();
        functions = host.AddedFunctions();
    }

    std::vector<sim::Call> calls;
    std::vector<IFunction*> functions;
};

bool IsRegistryCall(const sim::Call& c) {
    return c.routine == "ScriptRegistry::AddFunction" || c.routine == "ScriptRegistry::ApplyFunctionFlags";
}

TEST_F(Registration, AddsEveryRowInTableOrderThenAppliesTheOneFlag) {
    const auto& rows = ExpectedTable();
    ASSERT_EQ(functions.size(), rows.size());

    std::vector<sim::Call> registryCalls;
    for (const sim::Call& c : calls)
        if (IsRegistryCall(c)) registryCalls.push_back(c);
    ASSERT_EQ(registryCalls.size(), rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i + 1 << " " << rows[i].name);
        ASSERT_EQ(registryCalls[i].routine, "ScriptRegistry::AddFunction");
        EXPECT_EQ(registryCalls[i].args.at(0), sim::Word(functions[i]));
        EXPECT_EQ(sim::Describe(functions[i]).name, rows[i].name);
    }
    const sim::Call& flags = registryCalls.back();
    EXPECT_EQ(flags.routine, "ScriptRegistry::ApplyFunctionFlags");
    EXPECT_EQ(flags.text, std::string(kScriptClass) + "|GetArmorTemplate");
    EXPECT_EQ(flags.args, std::vector<std::uint64_t>{1});
    // The flags call is the callback's last word to the host.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().routine, "ScriptRegistry::ApplyFunctionFlags");
}

// Each row's object is allocated, built and added before the next row's
// block is asked for.
TEST_F(Registration, BuildsAndAddsOneRowAtATime) {
    const auto& rows = ExpectedTable();
    std::size_t row = 0;
    std::vector<std::string> sinceLastAdd;
    for (const sim::Call& c : calls) {
        if (c.routine == "HostHeapAllocate" && c.args.at(0) == 52) sinceLastAdd.push_back("allocate");
        if (c.routine == "HostNativeFunctionInit") sinceLastAdd.push_back("init " + c.text);
        if (c.routine != "ScriptRegistry::AddFunction") continue;
        ASSERT_LT(row, rows.size());
        EXPECT_EQ(sinceLastAdd,
                  (std::vector<std::string>{"allocate", "init " + std::string(rows[row].name) + "|" + kScriptClass}))
            << "before AddFunction of row " << row + 1 << " " << rows[row].name;
        sinceLastAdd.clear();
        ++row;
    }
    EXPECT_EQ(row, rows.size());
    EXPECT_EQ(sinceLastAdd, std::vector<std::string>{}) << "after the last AddFunction";
}

TEST_F(Registration, EveryObjectAnswersItsRowsSignature) {
    const auto& rows = ExpectedTable();
    ASSERT_EQ(functions.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const table::Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i + 1 << " " << row.name);
        IFunction* f = functions[i];
        const sim::RegisteredFunction got = sim::Describe(f);
        EXPECT_EQ(got.name, row.name);
        EXPECT_EQ(got.className, kScriptClass);
        EXPECT_EQ(got.paramCount, row.params.size());
        EXPECT_EQ(static_cast<std::uint32_t>(sim::CallSlot(f, 7)), row.params.size()) << "ParamCountAlt";
        EXPECT_EQ(sim::ScriptSignature(got), sim::ScriptSignature(row.result, row.name, row.params));
        EXPECT_EQ(static_cast<std::uint8_t>(sim::CallSlot(f, 9)), 1) << "IsGlobal";
        EXPECT_EQ(static_cast<std::uint8_t>(sim::CallSlot(f, 21)), 1) << "CallbackPresent";
    }
}

// One native class per signature: rows with the same script signature share
// a virtual table, rows with different ones never do.
TEST_F(Registration, RowsShareAClassExactlyWhenTheirSignaturesMatch) {
    const auto& rows = ExpectedTable();
    ASSERT_EQ(functions.size(), rows.size());
    std::vector<std::string> signatures;
    std::vector<const void*> vtables;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        signatures.push_back(sim::ScriptSignature(rows[i].result, "", rows[i].params));
        vtables.push_back(sim::Describe(functions[i]).vtable);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const bool sameSignature = signatures[i] == signatures[j];
            EXPECT_EQ(vtables[i] == vtables[j], sameSignature)
                << rows[i].name << " and " << rows[j].name
                << (sameSignature ? " share a signature but not a class" : " differ in signature but share a class");
        }
    }
}

}  // namespace
