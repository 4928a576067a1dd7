// Windows (under wine or not): the test program plays the game executable and
// owns the host's address range in its own image, an uninitialised section
// (hostmem.S) placed there by a low image base.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" char velko_hostmem_begin[];
extern "C" char velko_hostmem_end[];

namespace testhost {

void MapFixedRange(std::uintptr_t low, std::uintptr_t high) {
    const auto begin = reinterpret_cast<std::uintptr_t>(velko_hostmem_begin);
    const auto end = reinterpret_cast<std::uintptr_t>(velko_hostmem_end);
    if (low < begin || high > end) {
        std::fprintf(stderr, "simulated host: the image's host section [%#x, %#x) misses [%#x, %#x)\n",
                     static_cast<unsigned>(begin), static_cast<unsigned>(end), static_cast<unsigned>(low),
                     static_cast<unsigned>(high));
        std::abort();
    }
    DWORD old = 0;
    if (!VirtualProtect(reinterpret_cast<void*>(low), high - low, PAGE_EXECUTE_READWRITE, &old)) {
        std::fprintf(stderr, "simulated host: VirtualProtect failed (%lu)\n", GetLastError());
        std::abort();
    }
}

}  // namespace testhost
