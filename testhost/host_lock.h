#pragma once
// The simulated host's own lock over its bookkeeping (the heap's blocks, the
// records, the registry, the call log).
//
// In the race check's build (VELKO_RACE_ANNOTATIONS) it is a lock the race
// detector does not know, and what the host does under it is hidden: waiting
// for it orders nothing between the plugin's threads, so the detector judges
// the plugin's accesses by the plugin's own synchronisation alone (the
// interlocked operations, declared in platform/race_annotations.h). Elsewhere
// it is a plain recursive mutex.

#include <mutex>

#if defined(VELKO_RACE_ANNOTATIONS)
#include <atomic>
#include <thread>

#include "platform/race_annotations.h"
#endif

namespace testhost {

#if defined(VELKO_RACE_ANNOTATIONS)
class HostLock {
public:
    HostLock() { VELKO_RACE_IGNORE_RANGE(this, sizeof *this); }
    void lock() {
        if (owner_.load(std::memory_order_relaxed) == &threadMark_) {
            ++depth_;
            return;
        }
        while (taken_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
        owner_.store(&threadMark_, std::memory_order_relaxed);
        depth_ = 1;
        VELKO_RACE_HIDE_BEGIN();
    }
    void unlock() {
        if (--depth_ > 0) return;
        VELKO_RACE_HIDE_END();
        owner_.store(nullptr, std::memory_order_relaxed);
        taken_.store(false, std::memory_order_release);
    }

private:
    static inline thread_local char threadMark_ = 0;  // its address names the thread
    std::atomic<bool> taken_{false};
    std::atomic<const char*> owner_{nullptr};
    long depth_ = 0;
};
#else
using HostLock = std::recursive_mutex;
#endif

}  // namespace testhost
