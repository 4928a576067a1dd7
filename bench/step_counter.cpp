// The single-step counter: the call made with the trap flag set, and the
// handler that counts each trap.
#include "bench/step_counter.h"

#include <windows.h>

extern "C" {
void velko_step_call(void (*call)(void*), void* context);
extern const char velko_step_return[];
}

// cdecl (call, context). The trap flag is set by the popfd, so the first trap
// follows the call instruction and names the callee's first instruction; the
// last names velko_step_return, where the handler stops. The stack is 16-byte
// aligned at the call, as the compiler expects of a caller.
asm(".text\n"
    ".globl _velko_step_call\n"
    "_velko_step_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  andl $-16, %esp\n"
    "  subl $12, %esp\n"
    "  pushl 12(%ebp)\n"
    "  movl 8(%ebp), %eax\n"
    "  pushfl\n"
    "  orl $0x100, (%esp)\n"
    "  popfl\n"
    "  call *%eax\n"
    ".globl _velko_step_return\n"
    "_velko_step_return:\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n");

namespace bench {
namespace {

constexpr DWORD kTrapFlag = 0x100;

// One counted call at a time, on the thread that set the flag.
struct Counting {
    bool active = false;
    DWORD thread = 0;
    CodeRange range;
    StepCount count;
    std::vector<std::uint32_t>* perOffset = nullptr;
} counting;

LONG CALLBACK OnStep(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP || !counting.active ||
        GetCurrentThreadId() != counting.thread)
        return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT* context = exception->ContextRecord;
    const std::uintptr_t at = context->Eip;
    if (at == reinterpret_cast<std::uintptr_t>(velko_step_return)) {
        counting.active = false;
        context->EFlags &= ~kTrapFlag;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    ++counting.count.steps;
    if (counting.range.Holds(at)) {
        ++counting.count.inRange;
        if (counting.perOffset) ++(*counting.perOffset)[at - counting.range.begin];
    }
    // The handler is given the context with the flag cleared.
    context->EFlags |= kTrapFlag;
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

StepCount CountSteps(void (*call)(void*), void* context, CodeRange range, std::vector<std::uint32_t>* perOffset) {
    if (perOffset) perOffset->assign(range.size, 0);
    counting = Counting{true, GetCurrentThreadId(), range, {}, perOffset};
    void* handler = AddVectoredExceptionHandler(1, OnStep);
    velko_step_call(call, context);
    RemoveVectoredExceptionHandler(handler);
    counting.active = false;
    return counting.count;
}

CodeRange ModuleImage(const char* name) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(GetModuleHandleA(name));
    if (!base) return {};
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    return {reinterpret_cast<std::uintptr_t>(base), nt->OptionalHeader.SizeOfImage};
}

}  // namespace bench
