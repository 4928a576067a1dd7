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
// denormals-are-zero, all exceptions masked). Leaving the scope gives back
// MXCSR, the x87 control word and the x87 exception flags as they were: a
// flag raised meanwhile is not left for the thread to trap on later.

#include <cstdint>

class FixedFloatingPoint {
public:
    static constexpr std::uint16_t kX87ControlWord = 0x037F;  // 64-bit, nearest, all masked
    static constexpr std::uint32_t kMxcsr = 0x1F80;           // nearest, all masked, no FTZ/DAZ

    FixedFloatingPoint() {
        __asm__ volatile("fnstcw %0\n\t"
                         "fnstsw %1\n\t"
                         "fldcw %2"
                         : "=m"(control_), "=m"(status_)
                         : "m"(kX87ControlWord)
                         : "memory");
        __asm__ volatile("stmxcsr %0\n\t"
                         "ldmxcsr %1"
                         : "=m"(mxcsr_)
                         : "m"(kMxcsr)
                         : "memory");
    }
    ~FixedFloatingPoint() {
        __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr_) : "memory");
        std::uint16_t status;
        __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
        // Usually the thread's own sticky flags already hold every flag the
        // arithmetic raised, and only the control word needs loading.
        if ((status & ~status_ & kExceptionFlags) != 0) PutBackExceptionFlags();
        __asm__ volatile("fldcw %0" : : "m"(control_) : "memory");
    }
    FixedFloatingPoint(const FixedFloatingPoint&) = delete;
    FixedFloatingPoint& operator=(const FixedFloatingPoint&) = delete;

private:
    static constexpr std::uint16_t kExceptionFlags = 0x3F;

    void PutBackExceptionFlags() const {
        if ((status_ & kExceptionFlags) == 0) {
            __asm__ volatile("fnclex" : : : "memory");
            return;
        }
        // The thread had flags of its own: its status word goes back whole
        // through the environment (control word at byte 0, status at byte 4).
        std::uint16_t environment[14];
        __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
        environment[2] = status_;
        __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
    }

    std::uint16_t control_;
    std::uint16_t status_;
    std::uint32_t mxcsr_;
};
