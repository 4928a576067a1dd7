// The simulated host's log of what the plugin asked of it: every routine and
// slot called, with its arguments, and every violation of the host's rules.

#include <cstdio>
#include <thread>

#include "testhost/sim.h"

namespace sim {

// Not recording, the host takes no lock here: a lock every routine took would
// order the plugin's threads for the race check.
void Host::LogCall(std::string routine, std::initializer_list<std::uint64_t> args, std::string text) {
#if defined(VELKO_RACE_ANNOTATIONS)
    // Under the race detector the threads run one at a time, each for a long
    // stretch. A switch at every routine interleaves them finely enough that
    // the plugin's accesses between two routines meet another thread's.
    std::this_thread::yield();
#endif
    if (!recording_.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(mutex_);
    calls_.push_back(Call{std::move(routine), std::vector<std::uint64_t>(args), std::move(text)});
}

void Host::Violation(std::string what) {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "simulated host: %s\n", what.c_str());
    violations_.push_back(std::move(what));
}

std::vector<Call> Host::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Call> Host::CallsTo(std::string_view routine) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.routine == routine) out.push_back(c);
    return out;
}

std::size_t Host::CountCalls(std::string_view routine) const { return CallsTo(routine).size(); }

void Host::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void Host::SetRecording(bool on) {
    std::lock_guard lock(mutex_);
    recording_.store(on, std::memory_order_relaxed);
}

std::vector<std::string> Host::Violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

}  // namespace sim
