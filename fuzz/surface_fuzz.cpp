// libFuzzer entry: the fuzzer's bytes drive the property test's generator and
// the same checks run after every call; a failed check aborts with its
// report. An input's first 8 bytes seed its world of random records (a world
// takes hundreds of choices, which would leave no bytes for the calls); the
// rest choose the calls of registered functions and their arguments. The
// plugin is registered by the first input and stays registered; each input
// resets only the host's records.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/surface/surface.h"

namespace {
constexpr unsigned kMaxCalls = 16;
}

// Memory stays flat over long runs: a small quarantine for freed blocks and
// no allocation stacks (a report still shows where the bad access was).
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=4:malloc_context_size=0:thread_local_quarantine_size_kb=256";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The plugin echoes its start-up log to standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kSeedBytes = 8;
    std::uint64_t seed = 0;
    for (std::size_t i = 0; i < kSeedBytes && i < size; ++i) seed |= std::uint64_t{data[i]} << (8 * i);
    const std::size_t skip = size < kSeedBytes ? size : kSeedBytes;
    hardening::SeededChoices world(seed);
    hardening::ByteChoices choices(data + skip, size - skip);
    hardening::Session session(testhost::Host::Get());
    session.Start(world);
    unsigned calls = 0;
    do {
        if (!session.CallOnce(choices)) break;
    } while (++calls < kMaxCalls && !choices.Exhausted());
    session.Finish();
    if (!session.Failures().empty()) {
        for (const std::string& failure : session.Failures()) std::fprintf(stderr, "check failed: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
