#pragma once
// The calling thread's floating-point state around one call: a test sets the
// x87 control word and MXCSR the game's thread might have, runs a function
// through slot 22 in it, and reads back the state the call left.

#include <cstdint>
#include <ios>
#include <ostream>
#include <vector>

#include "testhost/sim.h"

namespace sim {

struct FpState {
    std::uint16_t x87Control = 0x037F;  // the state the test programs start in
    std::uint32_t mxcsr = 0x1F80;
    std::uint16_t x87Flags = 0;  // the x87 exception flags (status word bits 0-5); read only
    bool operator==(const FpState&) const = default;
};

inline void PrintTo(const FpState& s, std::ostream* os) {
    *os << std::hex << "x87 control 0x" << s.x87Control << ", x87 flags 0x" << s.x87Flags << ", MXCSR 0x" << s.mxcsr
        << std::dec;
}

inline FpState ReadFpState() {
    FpState s;
    std::uint16_t status = 0;
    __asm__ volatile("fnstcw %0\n\t"
                     "fnstsw %1\n\t"
                     "stmxcsr %2"
                     : "=m"(s.x87Control), "=m"(status), "=m"(s.mxcsr)
                     :
                     : "memory");
    s.x87Flags = static_cast<std::uint16_t>(status & 0x3F);
    return s;
}

// Clears the x87 exception flags first, so an unmasked exception is not left
// pending.
inline void SetFpState(const FpState& s) {
    __asm__ volatile("fnclex\n\t"
                     "fldcw %0\n\t"
                     "ldmxcsr %1"
                     :
                     : "m"(s.x87Control), "m"(s.mxcsr)
                     : "memory");
}

struct FpCall {
    Host::DispatchResult dispatch;
    FpState before;  // as set, the x87 flags clear
    FpState after;   // as the call left it
};

// Host::Dispatch with the calling thread in `state`; the thread's own state is
// back when this returns.
inline FpCall DispatchInFpState(Host& host, IFunction* function, std::vector<ScriptValue> args, FpState state,
                                ScriptValue initialResult = Host::NoneCell()) {
    const FpState own = ReadFpState();
    FpCall out;
    state.x87Flags = 0;
    out.before = state;
    SetFpState(state);
    out.dispatch = host.Dispatch(function, std::move(args), initialResult);
    out.after = ReadFpState();
    SetFpState(own);
    return out;
}

}  // namespace sim
