#pragma once
// Full-barrier interlocked operations on host words, as the host's own code
// uses them (lock cmpxchg, lock xadd on x86).

#include <cstdint>

// Stores desired if *word equals expected; answers the value seen.
inline std::uint32_t InterlockedCompareExchange32(std::uint32_t* word, std::uint32_t desired, std::uint32_t expected) {
    __atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return expected;
}
template <class Word>
inline Word InterlockedIncrement32(Word* word) {
    return __atomic_add_fetch(word, 1, __ATOMIC_SEQ_CST);
}
template <class Word>
inline Word InterlockedDecrement32(Word* word) {
    return __atomic_sub_fetch(word, 1, __ATOMIC_SEQ_CST);
}
inline std::uint32_t LoadWord(const std::uint32_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }
// One plain load of a host field another thread may change: the value is
// read exactly once.
template <class T>
inline T* LoadOnce(T* const* field) {
    return __atomic_load_n(field, __ATOMIC_RELAXED);
}
// A store that becomes visible after every access made before it (unlock).
inline void StoreWordRelease(std::uint32_t* word, std::uint32_t value) { __atomic_store_n(word, value, __ATOMIC_RELEASE); }
