// A registry that hands out class infos it keeps no count of: the plugin's
// release of each is then the last one, and the class info must be destroyed
// and then given back to the heap, each exactly once, before the plugin asks
// for the next.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testhost/fixture.h"

namespace {

using ClassInfoFaults = testhost::LoadedPluginTest;

TEST_F(ClassInfoFaults, TheLastReleaseDestroysThenFreesOnce) {
    const std::size_t blocks = host.LiveBlocks();
    host.Faults().classInfoNotKept = true;
    ASSERT_TRUE(loader.Register(host.Registry()));
    host.Faults() = testhost::FaultPlan{};

    // The calls between one class info request and the next.
    std::vector<std::vector<testhost::Call>> spans;
    for (const testhost::Call& c : host.Calls()) {
        if (c.routine == "ScriptRegistry::ClassInfoForType") spans.emplace_back();
        else if (!spans.empty() && (c.routine == "ScriptClassInfoDestruct" || c.routine == "HostHeapFree"))
            spans.back().push_back(c);
    }
    ASSERT_FALSE(spans.empty());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE("class info request " + std::to_string(i));
        const std::vector<testhost::Call>& s = spans[i];
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0].routine, "ScriptClassInfoDestruct");
        EXPECT_EQ(s[1].routine, "HostHeapFree");
        EXPECT_EQ(s[0].args[0], s[1].args[0]) << "another block freed than the one destroyed";
    }
    host.DestroyAddedFunctions();
    EXPECT_EQ(host.LiveBlocks(), blocks);
}

}  // namespace
