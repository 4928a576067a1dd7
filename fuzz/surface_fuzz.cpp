// libFuzzer entry: the fuzzer's bytes drive the property test's generator (a
// world of random records, then calls of random registered functions) and the
// same checks run after every call; a failed check aborts with its report.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/hardening_unit/surface.h"

namespace {
constexpr unsigned kMaxCalls = 16;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The plugin echoes its start-up log to standard output on every input.
    if (!std::freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hardening::ByteChoices choices(data, size);
    hardening::Session session(sim::Host::Get());
    session.Start(choices);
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
