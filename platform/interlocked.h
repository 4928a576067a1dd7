#pragma once
// Full-barrier interlocked operations on host words, as the host's own code
// uses them (lock cmpxchg, lock xadd on x86).

#include <cstdint>

#include "platform/race_annotations.h"

// Stores desired if *word equals expected; answers the value seen.
inline std::uint32_t InterlockedCompareExchange32(std::uint32_t* word, std::uint32_t desired, std::uint32_t expected) {
    VELKO_RACE_HIDE_BEGIN();
    __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    VELKO_RACE_HIDE_END();
    return expected;
}
template <class Word>
inline Word InterlockedIncrement32(Word* word) {
    VELKO_RACE_HIDE_BEGIN();
    const Word result = __atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST);
    VELKO_RACE_HIDE_END();
    return result;
}
template <class Word>
inline Word InterlockedDecrement32(Word* word) {
    VELKO_RACE_HIDE_BEGIN();
    const Word result = __atomic_sub_fetch(word, 1, __ATOMIC_SEQ_CST);
    VELKO_RACE_HIDE_END();
    return result;
}
inline std::uint32_t LoadWord(const std::uint32_t* word) {
    VELKO_RACE_HIDE_BEGIN();
    const std::uint32_t value = __atomic_load_n(word, __ATOMIC_RELAXED);
    VELKO_RACE_HIDE_END();
    return value;
}
// One plain load of a host field another thread may change: the value is
// read exactly once.
template <class T>
inline T* LoadOnce(T* const* field) {
    return __atomic_load_n(field, __ATOMIC_RELAXED);
}
// A store that becomes visible after every access made before it (unlock).
inline void StoreWordRelease(std::uint32_t* word, std::uint32_t value) {
    VELKO_RACE_HIDE_BEGIN();
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
    VELKO_RACE_HIDE_END();
}
