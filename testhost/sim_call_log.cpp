// The simulated host's log of what the plugin asked of it: every routine and
// slot called, with its arguments, and every violation of the host's rules.

#include <cstdio>

#include "testhost/sim.h"

namespace sim {

void Host::LogCall(std::string routine, std::initializer_list<std::uint64_t> args, std::string text) {
    std::lock_guard lock(mutex_);
    if (recording_) calls_.push_back(Call{std::move(routine), std::vector<std::uint64_t>(args), std::move(text)});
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
    recording_ = on;
}

std::vector<std::string> Host::Violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

}  // namespace sim
