// Crash handlers that end the process with one documented status.

#include "simulator/crash.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace simulator {

namespace {

const char* gProgram = "";
int gStatus = 1;

// Only calls that are safe inside a signal handler: the text is formatted by hand.
void Say(const char* what, unsigned long code, bool hex) {
    char line[160];
    std::size_t n = 0;
    auto put = [&](const char* s) {
        while (*s && n + 1 < sizeof line) line[n++] = *s++;
    };
    put(gProgram);
    put(": crashed: ");
    put(what);
    if (hex) {
        put(" 0x");
        for (int shift = 28; shift >= 0; shift -= 4) line[n++] = "0123456789ABCDEF"[(code >> shift) & 0xF];
    }
    put(" (a fault of velko-host or of the plugin; nothing of the run is reported)\n");
#if defined(_WIN32)
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(n), &written, nullptr);
#else
    [[maybe_unused]] const ssize_t written = write(2, line, n);
#endif
}

[[noreturn]] void End() {
#if defined(_WIN32)
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(gStatus));
#endif
    std::_Exit(gStatus);
}

[[noreturn]] void OnTerminate() {
    Say("an internal error ended the program", 0, false);
    End();
}

#if defined(_WIN32)
LONG WINAPI OnException(EXCEPTION_POINTERS* info) {
    Say(info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW ? "stack overflow, exception" : "exception",
        info->ExceptionRecord->ExceptionCode, true);
    End();
}
void OnAbort(int) {
    Say("abort", 0, false);
    End();
}

// Stack kept for the filter after an overflow, on every thread that runs work.
void KeepStackForTheFilter() {
    ULONG reserve = 32 * 1024;
    SetThreadStackGuarantee(&reserve);
}

struct Job {
    const std::function<int()>* work;
    int status;
    bool finished;
};

DWORD WINAPI RunJob(void* argument) {
    Job& job = *static_cast<Job*>(argument);
    KeepStackForTheFilter();
    job.status = (*job.work)();
    job.finished = true;
    return 0;
}
#else
void OnSignal(int signal) {
    const char* name = signal == SIGSEGV ? "SIGSEGV (a page fault or stack overflow)"
                       : signal == SIGBUS ? "SIGBUS"
                       : signal == SIGILL ? "SIGILL"
                       : signal == SIGFPE ? "SIGFPE"
                                          : "SIGABRT";
    Say(name, 0, false);
    End();
}
#endif

}  // namespace

void ExitOnCrash(const char* program, int status) {
    gProgram = program;
    gStatus = status;
    std::set_terminate(OnTerminate);
#if defined(_WIN32)
    KeepStackForTheFilter();
    SetUnhandledExceptionFilter(OnException);
    std::signal(SIGABRT, OnAbort);
#else
    static char altStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
#endif
}

int RunGuarded(const std::function<int()>& work) {
#if defined(_WIN32)
    // Under wine 8 an overflow by small frames on the first thread left the
    // filter no room: wine ended the thread without a word, and the process
    // with it, with status 0. On a thread made here, with the reserve set,
    // the filter runs; should it still find no room, that thread ends
    // unfinished and this one reports the crash.
    Job job{&work, 0, false};
    constexpr SIZE_T kStack = 8 * 1024 * 1024;
    HANDLE thread = CreateThread(nullptr, kStack, RunJob, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return work();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    if (!job.finished) {
        Say("the thread of the run ended unfinished (a stack overflow with no stack left for the handler)", 0, false);
        End();
    }
    return job.status;
#else
    return work();
#endif
}

}  // namespace simulator
