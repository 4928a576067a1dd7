#pragma once
// The simulated host's log of what the plugin asked of it: every routine and
// slot call, with its arguments, and every violation of the host's rules.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "testhost/host_part.h"

namespace testhost {

// A call: the routine's or slot's name, its arguments as words, and a text
// argument when the routine takes one.
struct Call {
    std::string routine;
    std::vector<std::uint64_t> args;
    std::string text;
};

class CallLog : public virtual HostPart {
public:
    std::vector<Call> Calls() const;
    // Hands over the calls recorded so far, leaving the record empty.
    std::vector<Call> TakeCalls();
    std::vector<Call> CallsTo(std::string_view routine) const;
    std::size_t CountCalls(std::string_view routine) const;
    void ClearCalls();
    void SetRecording(bool on);
    // Unexpected slots and unknown blocks freed; empty when all is well.
    std::vector<std::string> Violations() const;

    // Logs a call of a routine or slot, as Calls answers it.
    void LogCall(std::string routine, std::initializer_list<std::uint64_t> args, std::string text = {});
    void Violation(std::string what);

protected:
    CallLog() = default;

    std::atomic<bool> recording_{true};
    std::vector<Call> calls_;
    std::vector<std::string> violations_;
};

}  // namespace testhost
