// Calls into thiscall routines and virtual slots as the host makes them,
// with a check of the stack pointer after each.

#include "testhost/thiscall_call.h"

#include <string>

#include "testhost/sim.h"

#define VELKO_STR2(x) #x
#define VELKO_STR(x) VELKO_STR2(x)
#define VELKO_SYMBOL(name) VELKO_STR(__USER_LABEL_PREFIX__) #name

extern "C" std::uint64_t velko_call_thiscall(const void* routine, void* self, const std::uint32_t* args,
                                             std::uint32_t count, std::int32_t* drift);

// cdecl: routine, self, args, count, drift. The stack is 16-byte aligned at
// the call, as both compilers expect of their callers.
asm(".text\n"
    ".globl " VELKO_SYMBOL(velko_call_thiscall) "\n"
    VELKO_SYMBOL(velko_call_thiscall) ":\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 20(%ebp), %ecx\n"          // count
    "  movl 16(%ebp), %esi\n"          // args
    "  leal 0(,%ecx,4), %eax\n"
    "  movl %esp, %edx\n"
    "  subl %eax, %edx\n"
    "  andl $-16, %edx\n"
    "  addl %eax, %edx\n"
    "  movl %edx, %esp\n"              // after the pushes esp is 16-aligned
    "  movl %esp, %ebx\n"              // where the callee must leave esp
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl 12(%ebp), %ecx\n"          // self
    "  call *8(%ebp)\n"
    "  movl %esp, %esi\n"
    "  subl %ebx, %esi\n"
    "  movl 24(%ebp), %edi\n"
    "  movl %esi, (%edi)\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

namespace sim {

ThiscallResult CallThiscall(const void* routine, void* self, std::initializer_list<std::uint32_t> args) {
    ThiscallResult r{};
    r.value = velko_call_thiscall(routine, self, args.begin(), static_cast<std::uint32_t>(args.size()), &r.stackDrift);
    return r;
}

std::uint64_t CallSlot(void* object, unsigned slot, std::initializer_list<std::uint32_t> args) {
    const void* const* vtable = *static_cast<const void* const* const*>(object);
    const ThiscallResult r = CallThiscall(vtable[slot], object, args);
    if (r.stackDrift != 0) {
        Host::Get().Violation("slot " + std::to_string(slot) + " left the stack off by " +
                              std::to_string(r.stackDrift) + " bytes");
    }
    return r.value;
}

}  // namespace sim
