#pragma once
// The all-function stress run, shared by the Linux program (plugin linked in)
// and the Windows one (the real DLL under wine): VM threads calling a random
// mix of all 39 functions through slot 22 on shared forms and script objects,
// now and then holding an object's count as a result cell does, while the
// host locks and unlocks the same identities and takes and drops cells of
// them. Setters race on the same fields by design, so only what holds under
// any interleaving is checked: each result cell carries its declared type,
// every count and reference is back in balance afterwards, no byte outside
// the functions' fields changed (guard bytes included), and the interlocked
// enchantment counts lost no decrement.
//
// The run is bounded by counts: VELKO_STRESS_THREADS callers (default 16)
// make VELKO_STRESS_CALLS calls each; VELKO_STRESS_SEED picks the seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/race_annotations.h"
#include "testhost/fixture.h"
#include "tests/support/signatures.h"
#include "tests/support/stress/caller.h"
#include "tests/support/stress/world.h"

namespace stress {

constexpr long kDefaultThreads = 16;

inline long FromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 0) : fallback;
}

class AllFunctionsStress : public testhost::PluginTest {
protected:
    // The run; callers make VELKO_STRESS_CALLS calls each, or `defaultCalls`,
    // after a first step of their own when one is given.
    void Run(DirectHold hold, long defaultCalls, void (*firstStep)() = nullptr);

    World world;
};

// The whole run and its checks.
inline void AllFunctionsStress::Run(DirectHold hold, long defaultCalls, void (*firstStep)()) {
    WorldBuilder(host, world).Build();
    // Setters and getters of one record's plain fields run at once by design,
    // as in the game; the race check judges every other access.
    for (const Watched& w : world.watched)
        if (!w.interlocked)
            for (const auto& range : w.writable) VELKO_RACE_IGNORE_RANGE(w.start + range.first, range.second);
    const std::uint64_t seed = static_cast<std::uint64_t>(
        FromEnvironment("VELKO_STRESS_SEED", std::chrono::steady_clock::now().time_since_epoch().count()));
    const long threadCount = std::max(1L, FromEnvironment("VELKO_STRESS_THREADS", kDefaultThreads));
    const long callsEach = std::max(1L, FromEnvironment("VELKO_STRESS_CALLS", defaultCalls));
    SCOPED_TRACE("VELKO_STRESS_SEED=" + std::to_string(seed) + " VELKO_STRESS_THREADS=" + std::to_string(threadCount));

    std::vector<Caller> callers;
    callers.reserve(static_cast<std::size_t>(threadCount));
    for (long t = 0; t < threadCount; ++t) {
        std::vector<std::uint8_t*> doomed;
        for (int k = 0; k < 4; ++k) doomed.push_back(host.NewForm(kForm, testhost::form_at::kSize));
        for (std::uint8_t* form : doomed) host.IdentityFor(form);
        std::uint8_t* ownArmor = host.NewForm(kArmor, armor_at::kSize);
        testhost::PutPtr(ownArmor, armor_at::kTemplate, nullptr);
        host.IdentityFor(ownArmor);
        callers.emplace_back(host, world, seed + 1 + static_cast<std::uint64_t>(t), std::move(doomed), ownArmor,
                             hold);
    }
    const testhost::Balance before = host.TakeBalance();

    host.SetRecording(false);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (Caller& c : callers)
        threads.emplace_back([&c, callsEach, firstStep] {
            if (firstStep) firstStep();
            c.Run(callsEach);
        });
    // The host: locks identities for short holds, and takes and drops cells.
    std::thread hostThread([&] {
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        std::vector<ScriptValue> held;
        while (!stop.load(std::memory_order_relaxed)) {
#if defined(VELKO_RACE_ANNOTATIONS)
            std::this_thread::yield();  // as the simulated host's routines do there
#endif
            ScriptObjectIdentity* id = world.objects[rng() % world.objects.size()];
            switch (rng() % 3) {
                case 0: {
                    const std::uint32_t saved = host.LockIdentityAsHost(id);
                    for (std::uint32_t spin = rng() % 64; spin > 0; --spin) __builtin_ia32_pause();
                    host.UnlockIdentityAsHost(id, saved);
                    break;
                }
                case 1:
                    if (held.size() < 32) held.push_back(host.IdentityCell(id, id->classInfo));
                    break;
                default:
                    if (!held.empty()) {
                        std::swap(held[rng() % held.size()], held.back());
                        host.ReleaseCell(&held.back());
                        held.pop_back();
                    }
            }
        }
        for (ScriptValue& cell : held) host.ReleaseCell(&cell);
    });
    for (std::thread& t : threads) t.join();
    stop = true;
    hostThread.join();
    host.SetRecording(true);

    // Each result had its declared type, and every function ran.
    std::vector<long> calls(foundation::Signatures().size());
    std::vector<long> deletes(2);
    std::vector<std::uint8_t*> newTemplates;
    for (const Caller& c : callers) {
        EXPECT_EQ(c.problems, std::vector<std::string>{});
        for (std::size_t i = 0; i < calls.size(); ++i) calls[i] += c.callsPerFunction[i];
        for (std::size_t e = 0; e < deletes.size(); ++e) deletes[e] += c.enchantmentDeletes[e];
        newTemplates.insert(newTemplates.end(), c.newTemplates.begin(), c.newTemplates.end());
    }
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_GT(calls[i], 0) << foundation::Signatures()[i].name;
    std::printf("%ld calls by %ld threads\n", std::accumulate(calls.begin(), calls.end(), 0L), threadCount);

    // Counts and references: every object is back at the binding's one count
    // with no handle reference; the only new objects are the new templates'.
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    testhost::Balance want = before;
    for (std::uint8_t* fresh : newTemplates) {
        const ScriptObjectIdentity* object = host.BoundIdentity(fresh);
        ASSERT_NE(object, nullptr) << "a new template got no object";
        want.identityWords[object] = 1;
        want.bindings[host.HandleOf(fresh)] = object;
        ++want.classRefs[kArmor];
        ++want.liveBlocks;
    }
    const testhost::Balance after = host.TakeBalance();
    EXPECT_EQ(after.identityWords, want.identityWords);
    EXPECT_EQ(after.handleRefs, want.handleRefs);
    EXPECT_EQ(after.classRefs, want.classRefs);
    EXPECT_EQ(after.bindings, want.bindings);
    EXPECT_EQ(after.liveBlocks, want.liveBlocks);
    EXPECT_EQ(after.liveArrays, 0u);

    // Bytes: only the functions' fields changed, no guard byte.
    for (const Watched& w : world.watched) {
        for (long offset : host.Changed(w.start, w.before)) {
            const bool inside = offset >= 0 && offset < static_cast<long>(w.size);
            const bool writable = std::any_of(w.writable.begin(), w.writable.end(), [&](const auto& range) {
                return offset >= static_cast<long>(range.first) &&
                       offset < static_cast<long>(range.first + range.second);
            });
            EXPECT_TRUE(inside && writable) << w.name << " changed at offset " << offset;
        }
    }

    // Each call on an enchantment made during play took one reference in each
    // list that holds it; the one not made during play kept all of its own.
    EXPECT_EQ(kEnchantmentStart - static_cast<std::int32_t>(testhost::U32(world.weaponList, 4)), deletes[0]);
    EXPECT_EQ(kEnchantmentStart - static_cast<std::int32_t>(testhost::U32(world.armorList, 12)), deletes[0]);
    EXPECT_EQ(kEnchantmentStart - static_cast<std::int32_t>(testhost::U32(world.weaponList, 12)), deletes[1]);
    EXPECT_EQ(kEnchantmentStart - static_cast<std::int32_t>(testhost::U32(world.armorList, 4)), deletes[1]);
    EXPECT_EQ(static_cast<std::int32_t>(testhost::U32(world.weaponList, 20)), kEnchantmentStart);
}

}  // namespace stress
