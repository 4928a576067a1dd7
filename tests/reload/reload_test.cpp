// The DLL loaded, started, used and unloaded again and again in one process:
// each cycle loads it, queries it, loads it as the loader does, registers its
// functions, calls one, destroys the function objects as the registry does and
// unloads it. Every cycle must succeed and leave the host's heap as it found
// it; a resource the DLL takes at each load and never gives back ends the
// process long before the last cycle.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testhost/fixture.h"

namespace {

constexpr int kCycles = 2000;

TEST(Reload, EveryCycleStartsAndLeavesNothingBehind) {
    testhost::Host& host = testhost::Host::Get();
    host.Reset();
    ASSERT_TRUE(testhost::UnloadPlugin());
    host.SetRecording(false);
    const std::size_t heapBefore = host.LiveBlocks();
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        testhost::Loader loader;
        PluginIdentity identity{};
        ASSERT_TRUE(loader.Query(&identity));
        ASSERT_TRUE(loader.Load());
        ASSERT_TRUE(loader.Register(host.Registry()));
        ASSERT_EQ(host.AddedFunctions().size(), 39u);

        IFunction* hex = host.Function("HexString2Int");
        ASSERT_NE(hex, nullptr);
        testhost::Host::DispatchResult r = host.Dispatch(hex, {host.StringCell("ff")});
        ASSERT_TRUE(r.answered);
        ASSERT_EQ(r.result.type, testhost::type_code::kInt);
        ASSERT_EQ(r.result.payload, 255u);

        host.DestroyAddedFunctions();
        ASSERT_TRUE(testhost::UnloadPlugin());
        ASSERT_EQ(host.LiveBlocks(), heapBefore);
        ASSERT_EQ(host.Violations(), std::vector<std::string>{});
        // A process that ends without a word still shows how far it came.
        if (cycle % 250 == 0) std::printf("%d cycles\n", cycle), std::fflush(stdout);
    }
    host.SetRecording(true);
}

}  // namespace
