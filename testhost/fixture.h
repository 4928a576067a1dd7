#pragma once
// A test fixture that starts the plugin as the loader and the VM do (query,
// load, registration) and calls its functions through slot 22. Record fields
// are read and written at their raw byte offsets (testhost/facts.h),
// independently of the plugin's own layout headers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testhost/facts.h"
#include "testhost/plugin.h"
#include "testhost/sim.h"
#include "testhost/thiscall_call.h"
#include "testhost/vm_records.h"

namespace testhost {

// The host holding an identity's lock while the plugin waits for it: each
// wait's milliseconds are recorded (install ObserveWait with
// SetSleepHook) and the host unlocks after `unlockAfter` of them.
struct LockedWait {
    ScriptObjectIdentity* identity = nullptr;
    std::uint32_t saved = 0;
    std::size_t unlockAfter = 0;
    std::vector<std::uint32_t> waits;
};
inline LockedWait lockedWait;
inline void ObserveWait(std::uint32_t milliseconds) {
    lockedWait.waits.push_back(milliseconds);
    if (lockedWait.waits.size() == lockedWait.unlockAfter)
        Host::Get().UnlockIdentityAsHost(lockedWait.identity, lockedWait.saved);
}

// The plugin queried and loaded by a fresh host; its registration callback is
// handed over but not yet run. Teardown destroys whatever was registered and
// expects the host saw no fault.
class LoadedPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.Reset();
        PluginIdentity identity{};
        ASSERT_TRUE(loader.Query(&identity));
        ASSERT_TRUE(loader.Load());
        ASSERT_NE(loader.callback, nullptr);
    }
    void TearDown() override {
        host.DestroyAddedFunctions();
        EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    }

    Host& host = Host::Get();
    Loader loader;
};

// The plugin registered, with a clean call record.
class PluginTest : public LoadedPluginTest {
protected:
    void SetUp() override {
        LoadedPluginTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(loader.Register(host.Registry()));
        host.ClearCalls();
    }

    IFunction* Fn(const char* name) {
        IFunction* f = host.Function(name);
        EXPECT_NE(f, nullptr) << name << " is not registered";
        return f;
    }

    // Calls a registered function; the result cell is released afterwards
    // unless kept.
    ScriptValue Call(const char* name, std::vector<ScriptValue> args, ScriptValue initial = Host::NoneCell()) {
        Host::DispatchResult r = host.Dispatch(Fn(name), std::move(args), initial);
        EXPECT_TRUE(r.answered) << name << " did not answer true";
        ScriptValue out = r.result;
        ScriptValue copy = out;
        host.ReleaseCell(&copy);
        return out;
    }
    // The same, leaving the caller to release the result cell.
    ScriptValue CallKeeping(const char* name, std::vector<ScriptValue> args) {
        Host::DispatchResult r = host.Dispatch(Fn(name), std::move(args));
        EXPECT_TRUE(r.answered) << name << " did not answer true";
        return r.result;
    }

    // The Int a getter answers; the result cell must be an Int.
    std::uint32_t IntResult(const char* name, std::vector<ScriptValue> args) {
        const ScriptValue r = Call(name, std::move(args));
        EXPECT_EQ(CellType(r), type_code::kInt) << name;
        return CellPayload(r);
    }
    // The Float a getter answers, as its bit pattern.
    std::uint32_t FloatBits(const char* name, std::vector<ScriptValue> args) {
        const ScriptValue r = Call(name, std::move(args));
        EXPECT_EQ(CellType(r), type_code::kFloat) << name;
        return CellPayload(r);
    }
    // A setter: its result cell is None afterwards.
    void Set(const char* name, std::vector<ScriptValue> args) {
        const ScriptValue r = Call(name, std::move(args));
        EXPECT_EQ(CellType(r), type_code::kNone) << name;
        EXPECT_EQ(CellPayload(r), 0u) << name;
    }

    static ScriptValue Int(std::uint32_t v) { return Host::IntCell(v); }
    static ScriptValue Float(float v) { return Host::FloatCell(v); }
    static ScriptValue None() { return Host::NoneCell(); }
    static ScriptValue FloatOfBits(std::uint32_t bits) { return MakeCell(type_code::kFloat, bits); }
    ScriptValue Str(const char* text) { return host.StringCell(text); }
    ScriptValue Obj(const void* form) { return host.ObjectCell(form); }
};

}  // namespace testhost
