#pragma once
// The calling thread's floating-point state around one call: a test sets the
// x87 control word and MXCSR the game's thread might have, runs a function
// through slot 22 in it, and reads back the state the call left.

#include <cstdint>
#include <ios>
#include <ostream>
#include <vector>

#include "testhost/sim.h"

namespace testhost {

struct FpState {
    std::uint16_t x87Control = 0x037F;  // the state the test programs start in
    std::uint32_t mxcsr = 0x1F80;
    std::uint16_t x87Flags = 0;  // the x87 exception flags (status word bits 0-5)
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

// The flags are set while every x87 exception is masked; a flag whose
// exception the control word unmasks would trap at the next x87 instruction.
inline void SetFpState(const FpState& s) {
    std::uint16_t environment[14];  // control word at byte 0, status word at byte 4
    __asm__ volatile("fnclex\n\t"
                     "fnstenv %0"
                     : "=m"(environment)
                     :
                     : "memory");
    environment[0] |= 0x3F;  // the control word the call left may unmask a flag being set
    environment[2] = static_cast<std::uint16_t>((environment[2] & ~0x3F) | (s.x87Flags & 0x3F));
    __asm__ volatile("fldenv %0\n\t"
                     "fldcw %1\n\t"
                     "ldmxcsr %2"
                     :
                     : "m"(environment), "m"(s.x87Control), "m"(s.mxcsr)
                     : "memory");
}

struct FpCall {
    Host::DispatchResult dispatch;
    FpState before;  // as set
    FpState after;   // as the call left it
};

// Host::Dispatch with the calling thread in `state`; the thread's own state is
// back when this returns.
inline FpCall DispatchInFpState(Host& host, IFunction* function, std::vector<ScriptValue> args, FpState state,
                                ScriptValue initialResult = Host::NoneCell()) {
    const FpState own = ReadFpState();
    FpCall out;
    out.before = state;
    SetFpState(state);
    out.dispatch = host.Dispatch(function, std::move(args), initialResult);
    out.after = ReadFpState();
    SetFpState(own);
    return out;
}

}  // namespace testhost
