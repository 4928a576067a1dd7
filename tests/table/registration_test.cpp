// Registration as the virtual machine sees it: the order of the registry
// calls, and what every added object answers about itself.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "testhost/expected_table.h"
#include "testhost/fixture.h"
#include "testhost/registered.h"

namespace {
using table::ExpectedTable;
using table::kScriptClass;

// Query and load, then the registration callback with a clean call record.
class Registration : public testhost::LoadedPluginTest {
protected:
    void SetUp() override {
        LoadedPluginTest::SetUp();
        if (HasFatalFailure()) return;
        host.ClearCalls();
        ASSERT_TRUE(loader.Register(host.Registry()));
        calls = host.Calls();
        functions = host.AddedFunctions();
    }

    std::vector<testhost::Call> calls;
    std::vector<IFunction*> functions;
};

bool IsRegistryCall(const testhost::Call& c) {
    return c.routine == "ScriptRegistry::AddFunction" || c.routine == "ScriptRegistry::ApplyFunctionFlags";
}

TEST_F(Registration, AddsEveryRowInTableOrderThenAppliesTheOneFlag) {
    const auto& rows = ExpectedTable();
    ASSERT_EQ(functions.size(), rows.size());

    std::vector<testhost::Call> registryCalls;
    for (const testhost::Call& c : calls)
        if (IsRegistryCall(c)) registryCalls.push_back(c);
    ASSERT_EQ(registryCalls.size(), rows.size() + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i + 1 << " " << rows[i].name);
        ASSERT_EQ(registryCalls[i].routine, "ScriptRegistry::AddFunction");
        EXPECT_EQ(registryCalls[i].args.at(0), testhost::Word(functions[i]));
        EXPECT_EQ(testhost::Describe(functions[i]).name, rows[i].name);
    }
    const testhost::Call& flags = registryCalls.back();
    EXPECT_EQ(flags.routine, "ScriptRegistry::ApplyFunctionFlags");
    EXPECT_EQ(flags.text, std::string(kScriptClass) + "|GetArmorTemplate");
    EXPECT_EQ(flags.args, std::vector<std::uint64_t>{1});
    // The flags call is the callback's last word to the host.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().routine, "ScriptRegistry::ApplyFunctionFlags");
}

// Each row's object is allocated (the object's size, no alignment or flags),
// initialised by the host as a global function of the script class with the
// row's parameter count, and added, before the next row's block is asked for;
// nothing of the kind follows the last row.
TEST_F(Registration, BuildsAndAddsOneRowAtATime) {
    const auto& rows = ExpectedTable();
    ASSERT_EQ(functions.size(), rows.size());
    std::vector<testhost::Call> building;
    for (const testhost::Call& c : calls)
        if (c.routine == "HostHeapAllocate" || c.routine == "HostNativeFunctionInit" ||
            c.routine == "ScriptRegistry::AddFunction")
            building.push_back(c);
    ASSERT_EQ(building.size(), 3 * rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i + 1 << " " << rows[i].name);
        const std::uint64_t object = testhost::Word(functions[i]);
        const testhost::Call& alloc = building[3 * i];
        const testhost::Call& init = building[3 * i + 1];
        const testhost::Call& add = building[3 * i + 2];
        EXPECT_EQ(alloc.routine, "HostHeapAllocate");
        EXPECT_EQ(alloc.args, (std::vector<std::uint64_t>{testhost::function_at::kSize, 0, 0, object}));
        EXPECT_EQ(init.routine, "HostNativeFunctionInit");
        EXPECT_EQ(init.args, (std::vector<std::uint64_t>{object, 1, rows[i].params.size()}));
        EXPECT_EQ(init.text, std::string(rows[i].name) + "|" + kScriptClass);
        EXPECT_EQ(add.routine, "ScriptRegistry::AddFunction");
        EXPECT_EQ(add.args, std::vector<std::uint64_t>{object});
    }
}

TEST_F(Registration, EveryObjectAnswersItsRowsSignature) {
    const auto& rows = ExpectedTable();
    ASSERT_EQ(functions.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const table::Row& row = rows[i];
        SCOPED_TRACE(testing::Message() << "row " << i + 1 << " " << row.name);
        IFunction* f = functions[i];
        const testhost::RegisteredFunction got = testhost::Describe(f);
        EXPECT_EQ(got.name, row.name);
        EXPECT_EQ(got.className, kScriptClass);
        EXPECT_EQ(got.paramCount, row.params.size());
        EXPECT_EQ(static_cast<std::uint32_t>(testhost::CallSlot(f, 7)), row.params.size()) << "ParamCountAlt";
        EXPECT_EQ(testhost::ScriptSignature(got), testhost::ScriptSignature(row.result, row.name, row.params));
        EXPECT_EQ(static_cast<std::uint8_t>(testhost::CallSlot(f, 9)), 1) << "IsGlobal";
        EXPECT_EQ(static_cast<std::uint8_t>(testhost::CallSlot(f, 21)), 1) << "CallbackPresent";
    }
}

// One native class per signature: rows with the same script signature share
// a virtual table, rows with different ones never do; every row has a
// callback of its own.
TEST_F(Registration, RowsShareAClassExactlyWhenTheirSignaturesMatch) {
    const auto& rows = ExpectedTable();
    ASSERT_EQ(functions.size(), rows.size());
    std::vector<std::string> signatures;
    std::vector<const void*> vtables;
    std::set<std::uint32_t> callbacks;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        signatures.push_back(testhost::ScriptSignature(rows[i].result, "", rows[i].params));
        vtables.push_back(testhost::Describe(functions[i]).vtable);
        callbacks.insert(testhost::U32(functions[i], testhost::function_at::kCallback));
    }
    EXPECT_EQ(callbacks.size(), rows.size()) << "two rows share a callback";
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
