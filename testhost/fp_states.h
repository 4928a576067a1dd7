#pragma once
// The floating-point states a game thread may call the plugin in, for tests
// that run a call in each: x87 precision and rounding, unmasked exceptions,
// MXCSR rounding and flush-to-zero with denormals-are-zero, and exception
// flags raised before the call. The first row is the test programs' own.

#include <gtest/gtest.h>

#include "testhost/fp_call.h"

namespace testhost {

// An unoptimised build converts a Float argument cell through the x87 before
// the function runs (std::bit_cast is then a call that returns in st0): a
// subnormal or signalling-NaN argument raises an x87 flag there, and traps
// when the thread has that exception unmasked. Optimised builds, the DLL
// among them, move argument floats with SSE only.
#if defined(__OPTIMIZE__)
inline constexpr bool kArgumentsBypassX87 = true;
#else
inline constexpr bool kArgumentsBypassX87 = false;
#endif

struct FpThreadState {
    const char* name;
    FpState state;
    bool needsArgumentsOffX87 = false;  // skipped unless kArgumentsBypassX87
};

// x87 control word: precision in bits 8-9, rounding in bits 10-11, masks in
// bits 0-5; the x87 exception flags are status word bits 0-5. MXCSR: flags in
// bits 0-5, DAZ bit 6, masks in bits 7-12, rounding in bits 13-14, FTZ bit 15.
inline constexpr FpThreadState kFpThreadStates[] = {
    {"the test programs' own (x87 64-bit)", {.x87Control = 0x037F, .mxcsr = 0x1F80}},
    {"x87 53-bit precision", {.x87Control = 0x027F, .mxcsr = 0x1F80}},
    {"x87 24-bit precision", {.x87Control = 0x007F, .mxcsr = 0x1F80}},
    {"x87 rounding down", {.x87Control = 0x077F, .mxcsr = 0x1F80}},
    {"x87 rounding up", {.x87Control = 0x0B7F, .mxcsr = 0x1F80}},
    {"x87 rounding toward zero", {.x87Control = 0x0F7F, .mxcsr = 0x1F80}},
    {"x87 invalid operation unmasked", {.x87Control = 0x037E, .mxcsr = 0x1F80}},
    {"x87 every exception unmasked", {.x87Control = 0x0340, .mxcsr = 0x1F80}, true},
    {"MXCSR rounding down", {.x87Control = 0x037F, .mxcsr = 0x3F80}},
    {"MXCSR rounding up", {.x87Control = 0x037F, .mxcsr = 0x5F80}},
    {"MXCSR rounding toward zero", {.x87Control = 0x037F, .mxcsr = 0x7F80}},
    {"MXCSR flush-to-zero and denormals-are-zero", {.x87Control = 0x037F, .mxcsr = 0x9FC0}},
    {"MXCSR every exception unmasked", {.x87Control = 0x037F, .mxcsr = 0x0000}},
    {"x87 24-bit rounding up, MXCSR rounding up with FTZ and DAZ", {.x87Control = 0x087F, .mxcsr = 0xDFC0}},
    // Sticky exception flags the thread raised before the call stay as they were.
    {"x87 inexact flag raised before", {.x87Control = 0x037F, .mxcsr = 0x1F80, .x87Flags = 0x20}},
    {"x87 denormal flag raised before, invalid operation unmasked",
     {.x87Control = 0x037E, .mxcsr = 0x1F80, .x87Flags = 0x02}},
    {"MXCSR every flag raised before", {.x87Control = 0x037F, .mxcsr = 0x1FBF}},
};

// The state a call left is the state it was given, and no x87 exception is
// left pending for the thread's next x87 instruction. An unoptimised build
// may raise x87 flags while converting arguments (see kArgumentsBypassX87).
inline void ExpectStateGivenBack(const FpCall& call) {
    EXPECT_EQ(call.after.x87Control, call.before.x87Control);
    EXPECT_EQ(call.after.mxcsr, call.before.mxcsr);
    if (kArgumentsBypassX87) {
        EXPECT_EQ(call.after.x87Flags, call.before.x87Flags);
    }
    EXPECT_EQ(call.after.x87Flags & ~call.after.x87Control & 0x3F, 0);
}

}  // namespace testhost
