/*
 * Waits by yielding or sleeping the calling thread; outside Windows an installed hook takes the
 * place of both.
 */
#include "platform/sleep.h"

#if defined(_WIN32)
#include <windows.h>

void PlatformSleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

#else
#include <sched.h>
#include <time.h>

#include <atomic>

namespace {
std::atomic<SleepHook> sleepHook{nullptr};
}

void SetSleepHook(SleepHook hook) { sleepHook.store(hook); }

void PlatformSleep(std::uint32_t milliseconds) {
    if (SleepHook hook = sleepHook.load()) {
        hook(milliseconds);
    } else if (milliseconds == 0) {
        sched_yield();
    } else {
        // nanosleep wants tv_nsec below one second: 1500 ms becomes 1 s and 500,000,000 ns.
        const timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        nanosleep(&wait, nullptr);
    }
}
#endif
