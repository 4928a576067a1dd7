// Linux: the fixed addresses lie in low memory that a 32-bit process leaves
// free; map the pages that hold them.

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace testhost {

void MapFixedRange(std::uintptr_t low, std::uintptr_t high) {
    constexpr std::uintptr_t kPage = 0x1000;
    const std::uintptr_t start = low & ~(kPage - 1);
    const std::uintptr_t end = (high + kPage - 1) & ~(kPage - 1);
    void* want = reinterpret_cast<void*>(start);
    void* got = mmap(want, end - start, PROT_READ | PROT_WRITE | PROT_EXEC,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != want) {
        std::fprintf(stderr, "simulated host: cannot map the host's fixed addresses at %#lx\n",
                     static_cast<unsigned long>(start));
        std::abort();
    }
}

}  // namespace testhost
