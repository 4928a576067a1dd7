// The simulated host's log of what the plugin asked of it: every routine and
// slot called, with its arguments, and every violation of the host's rules.

#include <cstdio>
#include <thread>

#include "testhost/call_log.h"

namespace testhost {

// Not recording, the host takes no lock here: a lock every routine took would
// order the plugin's threads for the race check.
void CallLog::LogCall(std::string routine, std::initializer_list<std::uint64_t> args, std::string text) {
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

void CallLog::Violation(std::string what) {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "simulated host: %s\n", what.c_str());
    violations_.push_back(std::move(what));
}

std::vector<Call> CallLog::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Call> CallLog::CallsTo(std::string_view routine) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.routine == routine) out.push_back(c);
    return out;
}

std::size_t CallLog::CountCalls(std::string_view routine) const { return CallsTo(routine).size(); }

void CallLog::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void CallLog::SetRecording(bool on) {
    std::lock_guard lock(mutex_);
    recording_.store(on, std::memory_order_relaxed);
}

std::vector<std::string> CallLog::Violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

std::vector<Call> CallLog::TakeCalls() {
    std::lock_guard lock(mutex_);
    std::vector<Call> calls;
    calls.swap(calls_);
    return calls;
}

}  // namespace testhost
