// The loader's faults at start-up, and a start without a log file.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/signatures.h"
#include "plugin_version.h"
#include "testhost/fixture.h"

namespace {

// A fresh log for the lines of one start: a new copy of the DLL on Windows,
// a mark in the one log of the process where the plugin is linked in.
void StartLogAfresh() {
    ASSERT_TRUE(testhost::Host::Get().AddedFunctions().empty()) << "objects of the loaded plugin are still registered";
    if (!testhost::ReloadPlugin()) testhost::MarkLog();
}

// No interface record, or a registration callback the loader refuses: the
// load still answers true, logs no success, and nothing else changes.
TEST(LoaderFaults, LoadAnswersTrueWithoutRegistering) {
    const struct {
        const char* name;
        bool interfaceAvailable;
        bool acceptCallback;
        bool callbackHandedOver;
        std::vector<std::string> log;
    } cases[] = {
        {"all well", true, true, true,
         {"VelkoToolsPluginScript", "VelkoToolsPluginScript is loaded", "Register Succeeded"}},
        {"no interface record", false, true, false, {"VelkoToolsPluginScript", "VelkoToolsPluginScript is loaded"}},
        {"callback refused", true, false, true, {"VelkoToolsPluginScript", "VelkoToolsPluginScript is loaded"}},
    };
    testhost::Host& host = testhost::Host::Get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Reset();
        StartLogAfresh();
        testhost::Loader loader;
        loader.interfaceAvailable = c.interfaceAvailable;
        loader.acceptCallback = c.acceptCallback;
        PluginIdentity identity{};
        EXPECT_TRUE(loader.Query(&identity));
        EXPECT_TRUE(loader.Load());
        EXPECT_EQ(loader.interfaceRequests, std::vector<std::uint32_t>{2});
        EXPECT_EQ(loader.callback != nullptr, c.callbackHandedOver);
        EXPECT_EQ(testhost::LogLines(), c.log);
        EXPECT_TRUE(host.Calls().empty()) << "the host was called at load time";
        EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    }
}

constexpr char kLogName[] = "VelkoToolsPluginScript.log";

// Runs only where a folder holds the log's name (its own ctest run): the
// plugin cannot open its log, and everything else works unchanged.
TEST(LogUnavailable, PluginWorksWithoutItsLog) {
    ASSERT_TRUE(std::filesystem::is_directory(kLogName)) << "needs a folder named " << kLogName << " here";
    testhost::Host& host = testhost::Host::Get();
    host.Reset();
    testhost::Loader loader;
    PluginIdentity identity{};
    EXPECT_TRUE(loader.Query(&identity));
    EXPECT_EQ(identity.identityVersion, 1u);
    EXPECT_STREQ(identity.name, "VelkoToolsPluginScript");
    EXPECT_EQ(identity.pluginVersion, static_cast<std::uint32_t>(VELKO_PLUGIN_VERSION));
    EXPECT_TRUE(loader.Load());
    ASSERT_TRUE(loader.Register(host.Registry()));
    EXPECT_EQ(host.AddedFunctions().size(), foundation::Signatures().size());

    const testhost::Host::DispatchResult hex = host.Dispatch(host.Function("HexString2Int"), {host.StringCell("ff")});
    EXPECT_EQ(hex.result.type, script_type::kInt);
    EXPECT_EQ(hex.result.payload, 255u);
    const testhost::Host::DispatchResult cut =
        host.Dispatch(host.Function("StringDecimals"), {host.StringCell("3.14159"), testhost::Host::IntCell(2)});
    ASSERT_EQ(cut.result.type, script_type::kString);
    EXPECT_STREQ(reinterpret_cast<const char*>(cut.result.payload), "3.14");

    // A refused query still answers as usual.
    testhost::Loader editor;
    editor.editorFlag = 1;
    EXPECT_FALSE(editor.Query(&identity));

    host.DestroyAddedFunctions();
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_directory(kLogName));
    EXPECT_TRUE(std::filesystem::is_empty(kLogName)) << "something was written into the folder";
}

}  // namespace
