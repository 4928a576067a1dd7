// MergeSpells while the host changes a source entry's magic effect between
// None and an effect: each entry's effect must be read once, so a None seen
// by one test is never dereferenced by the next.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "testhost/fixture.h"

namespace {

using testhost::form_code::kMagicEffect;
using testhost::form_code::kSpell;

// Builds spells whose entries the test keeps pointers to, so that one entry can be changed behind
// a running merge.
class MergeRace : public testhost::PluginTest {
protected:
    // Entries are appended in list order, so with an empty vector passed in, entries[k] is the
    // entry the list holds at slot k. The effect field is not set here.
    std::uint8_t* SpellWithEntries(std::uint32_t count, std::vector<std::uint8_t*>& entries) {
        std::uint8_t* spell = host.NewForm(kSpell, testhost::spell_at::kSize);
        // Pointers are 4 bytes wide in these forms: 8 entries take 32 bytes, and entry 3 sits at
        // offset 12.
        std::uint8_t* list = host.NewBlock(4 * count);
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint8_t* entry = host.NewBlock(testhost::entry_at::kSize, 0);
            testhost::PutF32(entry, testhost::entry_at::kMagnitude, 4.0f);
            testhost::PutU32(entry, testhost::entry_at::kDuration, 10);
            testhost::PutF32(entry, testhost::entry_at::kCost, 3.0f);
            testhost::PutPtr(list, 4 * k, entry);
            entries.push_back(entry);
        }
        testhost::PutPtr(spell, testhost::spell_at::kEffectList, list);
        testhost::PutU32(spell, testhost::spell_at::kEffectCount, count);
        return spell;
    }
};

TEST_F(MergeRace, SourceEffectChangingDuringTheMerge) {
    std::uint8_t* effect = host.NewForm(kMagicEffect, testhost::effect_at::kSize);
    // Written before the flipper starts, so a merge that sees the effect finds these fields
    // settled.
    for (std::uint32_t offset : {testhost::effect_at::kCostFlags, testhost::effect_at::kExtraFactorFlags, testhost::effect_at::kPlainnessCode,
                                 testhost::effect_at::kExtraFactorCode, testhost::effect_at::kExtraFactorGate})
        testhost::PutU32(effect, offset, 0);
    std::vector<std::uint8_t*> sourceEntries, targetEntries;
    std::uint8_t* source = SpellWithEntries(8, sourceEntries);
    std::uint8_t* target = SpellWithEntries(8, targetEntries);

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        auto* word = reinterpret_cast<std::uint32_t*>(sourceEntries[3] + testhost::entry_at::kEffect);
        while (!stop.load(std::memory_order_relaxed)) {
            // Atomic stores keep the word whole: a reader gets 0 or the effect's address, never a
            // mix. Relaxed order is enough, as nothing else changes along with it.
            __atomic_store_n(word, 0u, __ATOMIC_RELAXED);
            __atomic_store_n(word, testhost::Word(effect), __ATOMIC_RELAXED);
        }
    });
    IFunction* merge = Fn("MergeSpells");
    host.SetRecording(false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    long merged = 0;
    while (std::chrono::steady_clock::now() < until) {
        // Merges run on this thread alone, into the same target each round, so the source entry's
        // effect is the one word the test changes under them.
        testhost::Host::DispatchResult r =
            host.Dispatch(merge, {Obj(target), host.SpellArrayCell({source}), host.FloatArrayCell({1.0f}),
                                  host.FloatArrayCell({1.0f}), host.FloatArrayCell({1.0f}), Float(1.0f)});
        if (r.result.payload == 1) ++merged;
    }
    // Must come before the join, since the flipper loops until it sees the flag.
    stop = true;
    flipper.join();
    host.SetRecording(true);
    // Without one merge returning 1, a run whose calls were all turned down would pass.
    EXPECT_GT(merged, 0);
}

}  // namespace
