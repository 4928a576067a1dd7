// Calls into thiscall routines and virtual slots as the host makes them,
// with a check of the stack pointer after each. VELKO_STACK_SHIFT=<4|8|12>
// makes every call with the stack pointer that many bytes below 16-byte
// alignment, as a game thread may call.

#include "testhost/thiscall_call.h"

#include <cstdlib>
#include <string>

#include "testhost/sim.h"

#define VELKO_STR2(x) #x
#define VELKO_STR(x) VELKO_STR2(x)
#define VELKO_SYMBOL(name) VELKO_STR(__USER_LABEL_PREFIX__) #name

extern "C" std::uint64_t velko_call_thiscall(const void* routine, void* self, const std::uint32_t* args,
                                             std::uint32_t count, std::int32_t* drift, std::uint32_t shift);

// cdecl: routine, self, args, count, drift, shift. At the call the stack
// pointer is `shift` bytes below a multiple of 16.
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
    "  subl 28(%ebp), %edx\n"          // shift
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

namespace testhost {

std::uint32_t StackShift() {
    static const std::uint32_t shift = [] {
        const char* text = std::getenv("VELKO_STACK_SHIFT");
        const unsigned long v = text ? std::strtoul(text, nullptr, 10) : 0;
        return static_cast<std::uint32_t>(v & 12);
    }();
    return shift;
}

ThiscallResult CallThiscall(const void* routine, void* self, std::initializer_list<std::uint32_t> args) {
    ThiscallResult r{};
    r.value = velko_call_thiscall(routine, self, args.begin(), static_cast<std::uint32_t>(args.size()), &r.stackDrift,
                                  StackShift());
    return r;
}

std::uint64_t CallCdecl(const void* routine, std::initializer_list<std::uint32_t> args) {
    const ThiscallResult r = CallThiscall(routine, nullptr, args);
    // The caller pops a plain C routine's arguments.
    const auto left = static_cast<std::int32_t>(4 * args.size());
    if (r.stackDrift != -left)
        Host::Get().Violation("a plain C routine left the stack off by " + std::to_string(r.stackDrift + left) + " bytes");
    return r.value;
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

}  // namespace testhost
