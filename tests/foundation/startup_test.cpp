// The loader's handshake and the registration callback, as the loader and the
// VM drive them: log lines, answers, the identity record and the interface
// asked for. Registration while the heap refuses blocks is in
// tests/faults/registration_faults_test.cpp.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/signatures.h"
#include "plugin_version.h"
#include "testhost/fixture.h"

namespace {

using Lines = std::vector<std::string>;
// Plays the loader's part against the plugin: Query, then Load, then the registration callback,
// each on a host and log that start fresh. The outcome is read from the answers, the identity
// record, what the Loader object noted and the exact list of log lines. Since the lines are
// compared as a whole list, an extra or missing line fails a test just as a wrong one does.
// TearDown also destroys what was registered and expects the host to have noted no violation.
constexpr char kName[] = "VelkoToolsPluginScript";
constexpr char kLoaded[] = "VelkoToolsPluginScript is loaded";
constexpr char kRegistered[] = "Register Succeeded";
constexpr char kEditor[] = "loaded in editor, marking as incompatible";

class Startup : public ::testing::Test {
protected:
    void SetUp() override { FreshStart(); }
    void TearDown() override {
        // Destroyed before the violations are read, so that mistakes made during destruction are
        // counted too.
        host.DestroyAddedFunctions();
        EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    }
    // A fresh host and a fresh log: the DLL truncates its log when loaded
    // again; the linked-in plugin's log is read from a mark.
    void FreshStart() {
        // The objects' slots are plugin code, so they are destroyed while the plugin that made
        // them is still loaded and before the host's records are reset.
        host.DestroyAddedFunctions();
        host.Reset();
        if (!testhost::ReloadPlugin()) testhost::MarkLog();
    }
    // A null name leaves only this helper, so the calling test goes on with its other checks.
    static void ExpectIdentity(const PluginIdentity& identity) {
        namespace at = testhost::identity_record_at;
        EXPECT_EQ(testhost::U32(&identity, at::kVersion), 1u) << "identity version";
        const char* name = static_cast<const char*>(testhost::Ptr(&identity, at::kName));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, kName);
        EXPECT_EQ(testhost::U32(&identity, at::kPluginVersion), VELKO_PLUGIN_VERSION) << "plugin version";
    }
    // A field that Query leaves alone reads 0xCCCCCCCC, which cannot pass for the identity version
    // 1.
    static PluginIdentity Garbage() {
        PluginIdentity identity;
        std::memset(&identity, 0xCC, sizeof identity);
        return identity;
    }
    // Copies the names in the order the objects were added, so the list stays usable after later
    // registrations.
    std::vector<std::string> AddedNames() const {
        std::vector<std::string> names;
        for (IFunction* f : host.AddedFunctions()) {
            const auto* ref = reinterpret_cast<const StringCache::Ref*>(testhost::CallSlot(f, 1));
            names.push_back(ref->c_str());
        }
        return names;
    }

    testhost::Host& host = testhost::Host::Get();
};

TEST_F(Startup, NormalStartWritesThreeLinesAndRegistersEveryRow) {
    testhost::Loader loader;
    PluginIdentity identity = Garbage();
    testing::internal::CaptureStdout();  // each line goes to standard output as well
    EXPECT_TRUE(loader.Query(&identity));
    ExpectIdentity(identity);
    EXPECT_EQ(loader.pluginHandleRequests, 1);
    EXPECT_TRUE(loader.Load());
    // Compares the whole list, so a second request or another number fails as well.
    EXPECT_EQ(loader.interfaceRequests, std::vector<std::uint32_t>{2});
    ASSERT_NE(loader.callback, nullptr);
    EXPECT_TRUE(loader.Register(host.Registry()));
    // Ends the capture, so it must come after Register, which writes the third line.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testhost::LogLines(), (Lines{kName, kLoaded, kRegistered}));
    EXPECT_EQ(printed, std::string(kName) + "\n" + kLoaded + "\n" + kRegistered + "\n");
    EXPECT_EQ(host.AddedFunctions().size(), foundation::Signatures().size());
}

TEST_F(Startup, QueryAcceptsOnlyTheGameAtItsVersion) {
    struct Case {
        const char* name;
        std::uint32_t hostVersion;
        std::uint32_t editorFlag;
        bool accepted;
        const char* refusal;  // the second log line; null when accepted
    };
    // The refusals show the version as eight upper-case digits: one above 0x09200000 gives
    // 09200001, one below gives 091FFFFF. The editor is tested first, so an editor at another
    // version gets the editor's line. A flag of 0x100 counts as an editor, which means the whole
    // word is tested and not its low byte.
    const Case cases[] = {
        {"supported version", testhost::kSupportedHostVersion, 0, true, nullptr},
        {"one above", testhost::kSupportedHostVersion + 1, 0, false, "unsupported runtime version 09200001"},
        {"one below", testhost::kSupportedHostVersion - 1, 0, false, "unsupported runtime version 091FFFFF"},
        {"upper case, zero padded", 0x0000ABCD, 0, false, "unsupported runtime version 0000ABCD"},
        {"zero", 0, 0, false, "unsupported runtime version 00000000"},
        {"editor", testhost::kSupportedHostVersion, 1, false, kEditor},
        {"editor at another version", testhost::kSupportedHostVersion + 1, 1, false, kEditor},
        {"editor flag above the low byte", testhost::kSupportedHostVersion, 0x100, false, kEditor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty log, because the lines are compared in full.
        FreshStart();
        testhost::Loader loader;
        loader.hostVersion = c.hostVersion;
        loader.editorFlag = c.editorFlag;
        PluginIdentity identity = Garbage();
        EXPECT_EQ(loader.Query(&identity), c.accepted);
        // The identity and the handle are taken before either check.
        ExpectIdentity(identity);
        EXPECT_EQ(loader.pluginHandleRequests, 1);
        // An accepted query leaves the name alone in the log; the line about being loaded is
        // written by Load.
        EXPECT_EQ(testhost::LogLines(), (c.refusal ? Lines{kName, c.refusal} : Lines{kName}));
    }
}

TEST_F(Startup, RefusedCallbackStillLoads) {
    testhost::Loader loader;
    loader.acceptCallback = false;
    PluginIdentity identity{};
    ASSERT_TRUE(loader.Query(&identity));
    // Load answers true although the loader turned the callback down. The third log line is absent
    // because registration never runs.
    EXPECT_TRUE(loader.Load());
    EXPECT_NE(loader.callback, nullptr) << "the callback was not offered";
    EXPECT_EQ(testhost::LogLines(), (Lines{kName, kLoaded}));
}

TEST_F(Startup, MissingInterfaceStillLoadsAndRegistersNothing) {
    testhost::Loader loader;
    loader.interfaceAvailable = false;
    PluginIdentity identity{};
    ASSERT_TRUE(loader.Query(&identity));
    EXPECT_TRUE(loader.Load());
    EXPECT_EQ(loader.interfaceRequests, std::vector<std::uint32_t>{2});
    EXPECT_EQ(loader.callback, nullptr);
    // Without the interface there is nothing to offer a callback to, so neither an object nor a
    // heap block may have been made.
    EXPECT_EQ(host.CountCalls("ScriptRegistry::AddFunction"), 0u);
    EXPECT_EQ(host.CountCalls("HostHeapAllocate"), 0u);
    EXPECT_EQ(testhost::LogLines(), (Lines{kName, kLoaded}));
}

TEST_F(Startup, RegisteringAgainAddsAFreshSet) {
    testhost::Loader loader;
    PluginIdentity identity{};
    ASSERT_TRUE(loader.Query(&identity));
    ASSERT_TRUE(loader.Load());
    ASSERT_TRUE(loader.Register(host.Registry()));
    // Taken between the two registrations, to be compared with the second half of the final list.
    const std::vector<std::string> first = AddedNames();
    ASSERT_TRUE(loader.Register(host.Registry()));

    const std::vector<IFunction*> added = host.AddedFunctions();
    const std::size_t n = foundation::Signatures().size();
    // The second registration adds to the first instead of replacing it: 39 rows give 78 objects.
    ASSERT_EQ(added.size(), 2 * n);
    // A set drops duplicates, so its size falls short if the plugin hands over an object it had
    // already added.
    EXPECT_EQ(std::set<IFunction*>(added.begin(), added.end()).size(), 2 * n) << "an object was added twice";
    const std::vector<std::string> names = AddedNames();
    EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<long>(n), names.end()), first);
    // The record is not cleared in between, so two calls mean one for each registration.
    EXPECT_EQ(host.CountCalls("ScriptRegistry::ApplyFunctionFlags"), 2u);
}

}  // namespace
