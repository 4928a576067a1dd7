#pragma once
// Counts the instructions a call executes by single-stepping it (Windows,
// under wine as on Windows): the trap flag is set just before the call, a
// vectored exception handler counts every single-step trap and sets the flag
// again, and the call's return stops it. Each trap names the instruction
// about to run, so every instruction from the callee's first to its last is
// counted once; a repeated string instruction counts once per repetition (at
// least once), and `fstsw` counts as two (`fwait`, `fnstsw`). Counts are
// exact and repeat exactly; they do not depend on the machine's load.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// An address range whose instructions are counted apart: a module's image, or
// a piece of code.
struct CodeRange {
    std::uintptr_t begin = 0;
    std::size_t size = 0;
    bool Holds(std::uintptr_t at) const { return at - begin < size; }
};

struct StepCount {
    std::uint64_t steps = 0;    // every instruction the call ran, the called code's and all it called
    std::uint64_t inRange = 0;  // those whose address lies in the range
};

// Runs call(context) single-stepped on this thread. `perOffset`, when given,
// gets as many entries as the range has bytes and adds one at each counted
// instruction's offset in the range.
StepCount CountSteps(void (*call)(void* context), void* context, CodeRange range,
                     std::vector<std::uint32_t>* perOffset = nullptr);

// The image of a loaded module, from its headers; empty when it is not loaded.
CodeRange ModuleImage(const char* name);

}  // namespace bench
