// The identity lock and count protocol with threads at once: while the host
// takes and gives back an identity's lock over and over, plugin threads read
// its handle through the lock and move its count up and down. A lock that
// lets another thread in, or a count step lost or doubled, leaves the count
// off or shows a holder of the lock the wrong word; a lost step may also
// leave the word showing the lock for good, and the run then ends at its
// timeout. About half a second without faults.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "script/identity.h"
#include "testhost/fixture.h"

namespace {

constexpr int kRounds = 5000000;
constexpr int kThreads = 5;  // the host, two readers, two count movers

TEST(IdentityContention, LockedReadsAndCountStepsLoseNothing) {
    testhost::Host& host = testhost::Host::Get();
    host.Reset();
    std::uint8_t* spell = host.NewForm(testhost::form_code::kSpell, testhost::spell_at::kSize);
    ScriptObjectIdentity* id = host.IdentityFor(spell);
    const ObjectHandle handle = host.HandleOf(spell);
    RetainIdentity(id);  // 3 with the binding's: the steps below keep it from 2 to 4, off the crossing
    RetainIdentity(id);
    const std::uint32_t count = host.CountOf(id);
    host.SetRecording(false);

    std::atomic<long> wrongHandles{0}, wrongWords{0};
    std::atomic<int> waiting{kThreads};
    auto together = [&] {  // every thread starts its rounds when all are running
        --waiting;
        while (waiting.load() != 0) std::this_thread::yield();
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {  // the host
        together();
        for (int i = 0; i < kRounds; ++i) {
            const std::uint32_t saved = host.LockIdentityAsHost(id);
            if (saved < count - 1 || saved > count + 1) ++wrongWords;  // a count no step leaves
            host.UnlockIdentityAsHost(id, saved);
        }
    });
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {  // reads through the lock
            together();
            for (int i = 0; i < kRounds; ++i)
                if (GetIdentityHandle(id) != handle) ++wrongHandles;
        });
    }
    threads.emplace_back([&] {  // one up and one down: the count stays within one of where it was
        together();
        for (int i = 0; i < kRounds; ++i) {
            RetainIdentity(id);
            ReleaseIdentity(id);
        }
    });
    threads.emplace_back([&] {
        together();
        for (int i = 0; i < kRounds; ++i) {
            ReleaseIdentity(id);
            RetainIdentity(id);
        }
    });
    for (std::thread& t : threads) t.join();
    host.SetRecording(true);

    EXPECT_EQ(wrongHandles.load(), 0);
    EXPECT_EQ(wrongWords.load(), 0);
    EXPECT_EQ(id->lockWord, count) << "lock bit or count left off";
    ReleaseIdentity(id);
    ReleaseIdentity(id);
    host.Unbind(id);
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
}

}  // namespace
