#pragma once
// Runs the plugin's arithmetic in one fixed floating-point state, whatever
// state the game's thread calls in with, and gives that state back.
//
// The plugin's own arithmetic is SSE2 and depends on MXCSR (rounding,
// flush-to-zero, denormals-are-zero); the C library's pow computes on the x87
// unit and depends on its control word (precision, rounding) and traps when
// the thread has an exception unmasked. A thread of the game may run at 24-
// or 53-bit x87 precision. Within the scope of a FixedFloatingPoint the x87
// computes at 64-bit precision, rounding to nearest, all exceptions masked,
// and MXCSR holds its power-on value (round to nearest, no flush-to-zero, no
// denormals-are-zero, all exceptions masked). Leaving the scope restores the
// x87 environment (control word and exception flags) and MXCSR exactly.

#include <cstdint>

class FixedFloatingPoint {
public:
    static constexpr std::uint16_t kX87ControlWord = 0x037F;  // 64-bit, nearest, all masked
    static constexpr std::uint32_t kMxcsr = 0x1F80;           // nearest, all masked, no FTZ/DAZ

    FixedFloatingPoint() {
        // fnstenv saves the control, status and tag words and masks every
        // x87 exception; precision and rounding are set by the fldcw after it.
        __asm__ volatile("fnstenv %0\n\t"
                         "fldcw %1"
                         : "=m"(x87_)
                         : "m"(kX87ControlWord)
                         : "memory");
        __asm__ volatile("stmxcsr %0\n\t"
                         "ldmxcsr %1"
                         : "=m"(mxcsr_)
                         : "m"(kMxcsr)
                         : "memory");
    }
    ~FixedFloatingPoint() {
        // The exception flags raised meanwhile go with the restored status
        // word, so a thread with an exception unmasked does not trap later.
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr_) : "memory");
        __asm__ volatile("fldenv %0" : : "m"(x87_) : "memory");
    }
    FixedFloatingPoint(const FixedFloatingPoint&) = delete;
    FixedFloatingPoint& operator=(const FixedFloatingPoint&) = delete;

private:
    std::uint8_t x87_[28];  // the 32-bit protected-mode environment
    std::uint32_t mxcsr_;
};
