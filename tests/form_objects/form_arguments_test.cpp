// Form arguments crossing the script boundary: a cell that is no usable form
// of the parameter's type reaches the function as None, and reading a form
// waits while the host holds the lock of its script object, yielding first,
// then sleeping.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/spells.h"

namespace spells {
namespace {

using testhost::Word;

using FormArguments = SpellTest;

TEST_F(FormArguments, CellsThatAreNoUsableSpellReachTheFunctionAsNone) {
    std::uint8_t* spell = NewSpell({{}});
    std::uint8_t* stale = NewSpell({{}});
    std::uint8_t* light = host.NewForm(kLight, 0x80);
    ScriptObjectIdentity* spellId = host.IdentityFor(spell);
    ScriptObjectIdentity* staleId = host.IdentityFor(stale);
    ScriptObjectIdentity* lightId = host.IdentityFor(light);
    host.Invalidate(stale);
    const std::uint64_t lh = host.HandleOf(light), sh = host.HandleOf(stale);

    struct Case {
        const char* name;
        std::function<ScriptValue()> cell;
        std::vector<std::string> policyCalls;
    };
    const Case cases[] = {
        {"None", [] { return None(); }, {}},
        {"a light", [&] { return Obj(light); }, {Render("HandlePolicy::IsHandleOfType", {kSpell, lh})}},
        {"a deleted spell", [&] { return Obj(stale); },
         {Render("HandlePolicy::IsHandleOfType", {kSpell, sh}), Render("HandlePolicy::IsHandleValid", {sh})}},
        {"an object cell without identity", [&] { return host.IdentityCell(nullptr, host.ClassInfo(kSpell)); }, {}},
        {"an Int holding the spell's identity", [&] { return Int(Word(spellId)); }, {}},
        {"a String", [&] { return Str("Spell"); }, {}},
        {"a spell array", [&] { return host.SpellArrayCell({spell}); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watch({{"light", light}});
        host.ClearCalls();
        EXPECT_EQ(IntResult("GetSpellType", {c.cell()}), 0u);
        EXPECT_EQ(ObjectCalls(), c.policyCalls);
        Set("SetSpellType", {c.cell(), Int(0x12345678)});
        EXPECT_EQ(Changed(), Changes{});
        // Only the binding's count is left, the lock bit clear, no handle reference taken.
        for (ScriptObjectIdentity* id : {spellId, staleId, lightId}) EXPECT_EQ(LockWord(id), 1u);
        for (const void* form : {spell, stale, light}) EXPECT_EQ(host.HandleRefs(host.HandleOf(form)), 0);
    }
    // The same spell as a proper argument is read, with the checks in order.
    host.ClearCalls();
    EXPECT_EQ(IntResult("GetSpellType", {Obj(spell)}), testhost::U32(spell, spell_at::kSpellType));
    EXPECT_EQ(ObjectCalls(), ArgumentCalls(kSpell, spell));
    EXPECT_EQ(LockWord(spellId), 1u);
}

// The waits of one call while the host holds the lock of the argument's identity.
testhost::LockedWait& wait = testhost::lockedWait;
using testhost::ObserveWait;

TEST_F(FormArguments, ReadingALockedIdentityYieldsThenSleepsUntilUnlocked) {
    std::uint8_t* spell = NewSpell({{}});
    const ScriptValue arg = Obj(spell);
    ScriptObjectIdentity* id = host.BoundIdentity(spell);
    wait = {id, host.LockIdentityAsHost(id), 10004, {}};
    // Should the call not wait for the lock, the host's release of the
    // argument would wait forever; the lock is then dropped after a while.
    std::atomic<bool> returned{false}, rescued{false};
    std::thread watchdog([&, saved = wait.saved] {
        for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned && (LockWord(id) & testhost::identity_at::kLockBit)) {
            rescued = true;
            host.UnlockIdentityAsHost(id, saved);
        }
    });
    testhost::SetSleepHook(&ObserveWait);
    const std::uint32_t answer = IntResult("GetSpellType", {arg});
    returned = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "the call did not wait for the lock";
    const std::vector<std::uint32_t> waits = wait.waits;
    wait = {};
    EXPECT_EQ(IntResult("GetSpellType", {Obj(spell)}), testhost::U32(spell, spell_at::kSpellType));
    const std::size_t unlockedWaits = wait.waits.size();
    testhost::SetSleepHook(nullptr);

    EXPECT_EQ(answer, testhost::U32(spell, spell_at::kSpellType));
    ASSERT_EQ(waits.size(), 10004u);
    std::size_t yields = 0;
    while (yields < waits.size() && waits[yields] == 0) ++yields;
    EXPECT_EQ(yields, 10001u);
    EXPECT_EQ(std::vector<std::uint32_t>(waits.begin() + yields, waits.end()), (std::vector<std::uint32_t>{1, 1, 1}));
    EXPECT_EQ(unlockedWaits, 0u);
    EXPECT_EQ(LockWord(id), 1u);
}

// The platform's own Sleep(1), not an observer in its place: the observer
// sees the 10,001 yields and the first Sleep(1), then steps aside, and the
// host keeps the lock while the plugin really sleeps before it lets go.
std::atomic<bool> sleepingForReal{false};
std::vector<std::uint32_t> waitsBeforeRealSleep;
void StepAsideAtFirstSleep(std::uint32_t milliseconds) {
    waitsBeforeRealSleep.push_back(milliseconds);
    if (milliseconds == 1) {
        testhost::SetSleepHook(nullptr);
        sleepingForReal = true;
    }
}

TEST_F(FormArguments, AWaitPastTheYieldsReallySleepsUntilUnlocked) {
    std::uint8_t* spell = NewSpell({{}});
    const ScriptValue arg = Obj(spell);
    ScriptObjectIdentity* id = host.BoundIdentity(spell);
    const std::uint32_t saved = host.LockIdentityAsHost(id);
    waitsBeforeRealSleep.clear();
    sleepingForReal = false;
    std::atomic<bool> returned{false};
    std::thread holder([&] {
        for (int i = 0; i < 1000 && !sleepingForReal && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (sleepingForReal) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a few real sleeps
        host.UnlockIdentityAsHost(id, saved);
    });
    testhost::SetSleepHook(&StepAsideAtFirstSleep);
    const std::uint32_t answer = IntResult("GetSpellType", {arg});
    returned = true;
    holder.join();
    testhost::SetSleepHook(nullptr);

    EXPECT_TRUE(sleepingForReal) << "the call never came to Sleep(1)";
    EXPECT_EQ(answer, testhost::U32(spell, spell_at::kSpellType));
    ASSERT_EQ(waitsBeforeRealSleep.size(), 10002u);
    EXPECT_EQ(std::count(waitsBeforeRealSleep.begin(), waitsBeforeRealSleep.end(), 0u), 10001);
    EXPECT_EQ(waitsBeforeRealSleep.back(), 1u);
    EXPECT_EQ(LockWord(id), 1u);
}

}  // namespace
}  // namespace spells
