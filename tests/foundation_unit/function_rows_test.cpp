// Registration of a table of rows, and a native function object over a probe
// callback that records what Dispatch hands it.

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "plugin/function_table.h"
#include "plugin/identity.h"
#include "script/native_function.h"
#include "testhost/fixture.h"

namespace {

using testhost::Word;

// Registers tables of rows with the simulated host and checks the order of the resulting calls,
// then dispatches one registered function and checks what its callback received. Probe copies its
// arguments into the global `seen`, which the test reads once Dispatch has returned. The fixture
// resets both the host and `seen` before each test, so no record carries over.
struct Seen {
    int calls = 0;
    // Starts as a non-null marker, so a null receiver can only have come from a call.
    StaticFunctionTag* receiver = reinterpret_cast<StaticFunctionTag*>(1);
    std::uint32_t a = 0;
    float b = 0;
    std::string c;
    std::uint32_t d = 0;
};
Seen seen;

FloatResult Probe(StaticFunctionTag* receiver, std::uint32_t a, float b, StringCache::Ref c, std::uint32_t d) {
    ++seen.calls;
    seen.receiver = receiver;
    seen.a = a;
    seen.b = b;
    // The characters are copied, so the record does not depend on the Ref's lifetime; null gets a
    // marker because a std::string cannot be built from it.
    seen.c = c.data ? c.data : "<none>";
    seen.d = d;
    return {std::bit_cast<std::uint32_t>(0.25f)};
}
std::uint32_t Other(StaticFunctionTag*) { return 1; }

class FunctionRows : public ::testing::Test {
protected:
    void SetUp() override {
        host.Reset();
        seen = Seen{};
    }
    void TearDown() override {
        // Runs before the check, so violations recorded while the functions are destroyed count
        // too.
        host.DestroyAddedFunctions();
        EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    }
    testhost::Host& host = testhost::Host::Get();
};

TEST_F(FunctionRows, EmptyTableAddsNothing) {
    RegisterFunctionRows(host.Registry(), {});
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(FunctionRows, FlagsFollowEveryAdd) {
    const FunctionRow rows[] = {
        {"Flagged", &CreateNativeFunction<kScriptClassName, &Other>, 5},
        {"Plain", &CreateNativeFunction<kScriptClassName, &Other>, 0},
        {"AlsoFlagged", &CreateNativeFunction<kScriptClassName, &Other>, 0x80000000},
    };
    RegisterFunctionRows(host.Registry(), rows);
    std::vector<std::string> order;
    for (const testhost::Call& c : host.Calls()) {
        // Only the part of the logged text before the first '|' is kept.
        if (c.routine == "HostNativeFunctionInit") order.push_back("add " + c.text.substr(0, c.text.find('|')));
        if (c.routine == "ScriptRegistry::ApplyFunctionFlags")
            order.push_back("flags " + c.text + " " + std::to_string(c.args[0]));
    }
    // All adds come before the first flags call, and "Plain", with flags 0, gets none. The top bit
    // stays unsigned: sign-extended to 64 bits it would print as 18446744071562067968.
    EXPECT_EQ(order, (std::vector<std::string>{"add Flagged", "add Plain", "add AlsoFlagged",
                                               "flags VelkoToolsPluginScript|Flagged 5",
                                               "flags VelkoToolsPluginScript|AlsoFlagged 2147483648"}));
    EXPECT_EQ(host.CountCalls("ScriptRegistry::AddFunction"), 3u);
}

TEST_F(FunctionRows, DispatchHandsTheCallbackItsArgumentsInOrder) {
    const FunctionRow rows[] = {{"Probe", &CreateNativeFunction<kScriptClassName, &Probe>, 0}};
    RegisterFunctionRows(host.Registry(), rows);
    IFunction* probe = host.Function("Probe");
    ASSERT_NE(probe, nullptr);
    // The last argument is a Float cell for an integer parameter, and the result cell starts out
    // holding a String that the Float result must replace.
    testhost::Host::DispatchResult r =
        host.Dispatch(probe, {testhost::Host::IntCell(11), testhost::Host::FloatCell(-2.5f), host.StringCell("third"),
                              testhost::Host::FloatCell(-1.0f)},
                      host.StringCell("old"), 2);
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.receiver, nullptr);
    EXPECT_EQ(seen.a, 11u);
    EXPECT_EQ(seen.b, -2.5f);
    EXPECT_EQ(seen.c, "third");
    // -1.0 truncates to -1, which is 0xFFFFFFFF as an unsigned word.
    EXPECT_EQ(seen.d, 0xFFFFFFFFu);
    EXPECT_EQ(r.result.type, 4u);
    EXPECT_EQ(r.result.payload, std::bit_cast<std::uint32_t>(0.25f));
}

}  // namespace
