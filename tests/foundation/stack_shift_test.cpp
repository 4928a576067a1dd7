// The stack shift of a run (VELKO_STACK_SHIFT) is the one every call into the
// plugin is made with: a routine that answers its caller's stack pointer sees
// it that many bytes below 16-byte alignment.

#include <gtest/gtest.h>

#include <cstdint>

#include "testhost/thiscall_call.h"

#define VELKO_STR2(x) #x
#define VELKO_STR(x) VELKO_STR2(x)
#define VELKO_SYMBOL(name) VELKO_STR(__USER_LABEL_PREFIX__) #name

extern "C" void velko_stack_at_call();
// The stack pointer at the call instruction: above the return address.
asm(".text\n"
    ".globl " VELKO_SYMBOL(velko_stack_at_call) "\n"
    VELKO_SYMBOL(velko_stack_at_call) ":\n"
    "  leal 4(%esp), %eax\n"
    "  ret\n");

namespace {

TEST(StackShift, EveryCallIsMadeWithTheRunsShift) {
    const std::uint32_t shift = testhost::StackShift();
    for (int call = 0; call < 3; ++call) {
        const auto esp = static_cast<std::uint32_t>(
            testhost::CallThiscall(reinterpret_cast<const void*>(&velko_stack_at_call), nullptr, {}).value);
        EXPECT_EQ(esp % 16, (16 - shift) % 16) << "shift " << shift;
    }
}

}  // namespace
