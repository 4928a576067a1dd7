// Replaces malloc, calloc and realloc of the process with counting ones;
// operator new reaches malloc, so C++ allocations count too.
#include "bench/heap_count.h"

#include <cstddef>
#include <cstdint>

#include "bench/trampolines.h"

namespace bench {
namespace {
HeapCounts counts;
[[maybe_unused]] void CountAllocation() {
    if (velko_bench_in_plugin == 0) return;
    ++(velko_bench_host_depth ? counts.host : counts.plugin);
}
}  // namespace

HeapCounts& Counts() { return counts; }

#if !defined(__SANITIZE_ADDRESS__)
bool HeapCounted() { return true; }
}  // namespace bench

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t size) noexcept {
    bench::CountAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    bench::CountAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
    bench::CountAllocation();
    return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
}
#else
bool HeapCounted() { return false; }
}  // namespace bench
#endif
