#pragma once
// A test fixture that starts the plugin as the loader and the VM do (query,
// load, registration) and calls its functions through slot 22. Record fields
// are read and written at their raw byte offsets, independently of the
// plugin's own layout headers, so a wrong offset in the plugin shows.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testhost/plugin.h"
#include "testhost/sim.h"
#include "testhost/thiscall_call.h"

namespace sim {

// The host's form type codes, written out for the tests apart from the
// plugin's own table.
namespace form_code {
inline constexpr std::uint32_t kForm = 0x00, kSound = 0x0F, kMagicEffect = 0x12, kEnchantment = 0x15,
                               kSpell = 0x16, kArmor = 0x1A, kLight = 0x1F, kLeveledItem = 0x35, kWeather = 0x36,
                               kPerk = 0x5C, kSoundDescriptor = 0x80;
}  // namespace form_code

inline std::uint32_t U32(const void* record, std::uint32_t offset) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, 4);
    return v;
}
inline void PutU32(void* record, std::uint32_t offset, std::uint32_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 4);
}
inline float F32(const void* record, std::uint32_t offset) { return std::bit_cast<float>(U32(record, offset)); }
inline void PutF32(void* record, std::uint32_t offset, float v) { PutU32(record, offset, std::bit_cast<std::uint32_t>(v)); }
inline void PutPtr(void* record, std::uint32_t offset, const void* p) {
    PutU32(record, offset, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)));
}
inline void* Ptr(const void* record, std::uint32_t offset) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(U32(record, offset)));
}
inline std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The host holding an identity's lock while the plugin waits for it: each
// wait's milliseconds are recorded (install ObserveWait with
// SetSleepObserver) and the host unlocks after `unlockAfter` of them.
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

    static ScriptValue Int(std::uint32_t v) { return Host::IntCell(v); }
    static ScriptValue Float(float v) { return Host::FloatCell(v); }
    static ScriptValue None() { return Host::NoneCell(); }
    ScriptValue Str(const char* text) { return host.StringCell(text); }
    ScriptValue Obj(const void* form) { return host.ObjectCell(form); }
};

}  // namespace sim
