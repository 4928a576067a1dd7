#pragma once
// The operating-system call of a script call that waits: yielding while an
// identity is locked. The DLL calls the Windows Sleep; the Linux test build
// lets a test observe every wait.

#include <cstdint>

void PlatformSleep(std::uint32_t milliseconds);

#if !defined(_WIN32)
// Linux test build only: replaces the wait (nullptr restores the default).
using SleepHook = void (*)(std::uint32_t milliseconds);
void SetSleepHook(SleepHook hook);
#endif
