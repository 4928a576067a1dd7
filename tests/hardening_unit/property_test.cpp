// Random calls of every registered function, checked after each call for the
// contracts that hold whatever the arguments: see surface.h.
//
// VELKO_PROPERTY_SEED (decimal or 0x hexadecimal) picks the run,
// VELKO_PROPERTY_ITERATIONS the number of calls, VELKO_PROPERTY_WORLD replays
// one world of a run alone, as a failure message names it.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "tests/support/surface/surface.h"

namespace {

constexpr std::uint64_t kDefaultSeed = 0x5EED0F7E57CA11ull;
constexpr std::uint64_t kDefaultIterations = 4000;
constexpr unsigned kCallsPerWorld = 8;

// A crash inside a call still names the world to replay.
char replayLine[160];
void ReportCrash(int signal) {
    const ssize_t written = write(STDERR_FILENO, replayLine, std::strlen(replayLine));
    (void)written;
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

TEST(CallSurface, RandomCallsKeepEveryContract) {
    const std::uint64_t seed = hardening::NumberFrom(std::getenv("VELKO_PROPERTY_SEED"), kDefaultSeed);
    const std::uint64_t iterations = hardening::NumberFrom(std::getenv("VELKO_PROPERTY_ITERATIONS"), kDefaultIterations);
    const char* onlyWorld = std::getenv("VELKO_PROPERTY_WORLD");
    const std::uint64_t firstWorld = hardening::NumberFrom(onlyWorld, 0);
    SCOPED_TRACE("VELKO_PROPERTY_SEED=" + std::to_string(seed));

    testhost::Host& host = testhost::Host::Get();
    std::map<std::string, std::size_t> calls;
    std::size_t registered = 0;
    std::uint64_t made = 0;
    ::signal(SIGSEGV, ReportCrash);
    ::signal(SIGBUS, ReportCrash);
    ::signal(SIGABRT, ReportCrash);
    for (std::uint64_t world = firstWorld; made < iterations; ++world) {
        std::snprintf(replayLine, sizeof replayLine, "crashed: replay with VELKO_PROPERTY_SEED=%llu VELKO_PROPERTY_WORLD=%llu\n",
                      static_cast<unsigned long long>(seed), static_cast<unsigned long long>(world));
        hardening::SeededChoices choices(hardening::WorldSeed(seed, world));
        hardening::Session session(host);
        session.Start(choices);
        registered = session.Functions().size();
        for (unsigned k = 0; k < kCallsPerWorld && made < iterations; ++k, ++made)
            if (!session.CallOnce(choices)) break;
        session.Finish();
        for (const auto& [name, n] : session.CallCounts()) calls[name] += n;
        if (!session.Failures().empty()) {
            std::string text;
            for (const std::string& f : session.Failures()) text += "\n  " + f;
            FAIL() << "replay with VELKO_PROPERTY_SEED=" << seed << " VELKO_PROPERTY_WORLD=" << world << text;
        }
        if (onlyWorld) break;
    }
    ::signal(SIGSEGV, SIG_DFL);
    ::signal(SIGBUS, SIG_DFL);
    ::signal(SIGABRT, SIG_DFL);
    EXPECT_EQ(registered, 39u);
    // Enough calls reach every function at least once.
    if (!onlyWorld && iterations >= 40 * registered) {
        EXPECT_EQ(calls.size(), registered);
    }
}

}  // namespace
