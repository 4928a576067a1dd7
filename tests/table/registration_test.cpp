#include <gtest/gtest.h>

#include "testhost/plugin.h"
#include "testhost/sim.h"
#include "testhost/thiscall_call.h"

namespace {
TEST(Registration, AddsTheFunctionTable) {
    sim::Host& host = sim::Host::Get();
    host.Reset();
    sim::Loader loader;
    PluginIdentity identity{};
    ASSERT_TRUE(loader.Query(&identity));
    ASSERT_TRUE(loader.Load());
    ASSERT_TRUE(loader.Register(host.Registry()));
    EXPECT_EQ(host.AddedFunctions().size(), 39u);
    IFunction* hex = host.Function("HexString2Int");
    ASSERT_NE(hex, nullptr);
    ScriptValue arg = host.StringCell("ff");
    auto r = host.Dispatch(hex, {arg});
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.result.type, script_type::kInt);
    EXPECT_EQ(r.result.payload, 255u);
    EXPECT_TRUE(host.Violations().empty());
    host.DestroyAddedFunctions();
}
}  // namespace
