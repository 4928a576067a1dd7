#pragma once
// Calls a thiscall routine the way the host does (object in ECX, arguments
// pushed right to left, the callee pops them) and checks that the callee left
// the stack pointer where the caller expects it.

#include <cstdint>
#include <initializer_list>

namespace testhost {

struct ThiscallResult {
    std::uint64_t value;  // EDX:EAX
    std::int32_t stackDrift;  // bytes the callee left on (positive) or took off the stack
};

ThiscallResult CallThiscall(const void* routine, void* self, std::initializer_list<std::uint32_t> args);

// The stack shift of every call (VELKO_STACK_SHIFT: 0, 4, 8 or 12 bytes below
// 16-byte alignment).
std::uint32_t StackShift();

// A plain C routine, called with the same stack as a thiscall one; fails the
// test (through the host's violations) unless the arguments are left for the
// caller to pop.
std::uint64_t CallCdecl(const void* routine, std::initializer_list<std::uint32_t> args);

// Slot `slot` of an object's virtual table, called as the host calls it;
// fails the test (through the host's violations) when the stack drifts.
std::uint64_t CallSlot(void* object, unsigned slot, std::initializer_list<std::uint32_t> args = {});

}  // namespace testhost
