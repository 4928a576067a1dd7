// FixedFloatingPoint on its own: inside the scope the fixed state holds, and
// leaving it gives back the control word, MXCSR and the x87 exception flags
// exactly, whichever flags the thread had and whichever the scope raised.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/fp_state.h"
#include "testhost/fp_call.h"

namespace {
using testhost::FpState;

// The fixed state as documented, written here apart from the plugin's constants.
constexpr std::uint16_t kFixedX87Control = 0x037F;  // 64-bit precision, round to nearest, all exceptions masked
constexpr std::uint32_t kFixedMxcsr = 0x1F80;       // round to nearest, all masked, no flush-to-zero or DAZ

// Raises x87 exception flags with every exception masked.
void RaiseX87(std::uint16_t flags) {
    const double one = 1.0, zero = 0.0, tiny = 1e-308, huge = 1e308;
    const int three = 3;
    if (flags & 0x01) __asm__ volatile("fldl %0\n\tfsqrt\n\tfstp %%st(0)" : : "m"(*(const double[]){-1.0}));  // invalid
    if (flags & 0x04) __asm__ volatile("fldl %0\n\tfdivl %1\n\tfstp %%st(0)" : : "m"(one), "m"(zero));        // zero divide
    if (flags & 0x20) __asm__ volatile("fldl %0\n\tfidivl %1\n\tfstp %%st(0)" : : "m"(one), "m"(three));      // inexact
    if (flags & 0x08) {
        float out;
        __asm__ volatile("fldl %1\n\tfstps %0" : "=m"(out) : "m"(huge));  // overflow (and inexact)
    }
    if (flags & 0x10) {
        float out;
        __asm__ volatile("fldl %1\n\tfstps %0" : "=m"(out) : "m"(tiny));  // underflow (and inexact)
    }
    if (flags & 0x02) __asm__ volatile("fldl %0\n\tfld1\n\tfmulp\n\tfstp %%st(0)" : : "m"(*(const double[]){4e-320}));
}

TEST(FixedFloatingPoint, GivesTheThreadItsStateBackExactly) {
    const std::uint16_t flagSets[] = {0x00, 0x20, 0x02, 0x01, 0x3F};
    const FpState threads[] = {
        {.x87Control = 0x037F, .mxcsr = 0x1F80},
        {.x87Control = 0x007F, .mxcsr = 0x9FC0},  // 24-bit; FTZ and DAZ
        {.x87Control = 0x0B7E, .mxcsr = 0x7F80},  // rounding up, invalid unmasked; MXCSR toward zero
        {.x87Control = 0x0340, .mxcsr = 0x1FBF},  // every x87 exception unmasked; every MXCSR flag raised
    };
    for (const FpState& base : threads) {
        for (std::uint16_t had : flagSets) {
            FpState thread = base;
            thread.x87Flags = static_cast<std::uint16_t>(had & base.x87Control);  // only flags it could carry untrapped
            for (std::uint16_t raised : flagSets) {
                SCOPED_TRACE(testing::Message() << std::hex << "thread control 0x" << thread.x87Control << " flags 0x"
                                                << thread.x87Flags << ", raised 0x" << raised);
                const FpState own = testhost::ReadFpState();
                testhost::SetFpState(thread);
                FpState inside;
                {
                    const FixedFloatingPoint fixed;
                    RaiseX87(raised);
                    inside = testhost::ReadFpState();
                }
                const FpState after = testhost::ReadFpState();
                testhost::SetFpState(own);
                EXPECT_EQ(inside.x87Control, kFixedX87Control);
                EXPECT_EQ(inside.x87Flags & raised, raised) << "the scope raised its flags";
                EXPECT_EQ(inside.mxcsr, kFixedMxcsr) << "the fixed MXCSR, no flag (the scope raised x87 flags only)";
                EXPECT_EQ(after, thread);
            }
        }
    }
}

}  // namespace
