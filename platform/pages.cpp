/*
 * Maps zero-filled, read-write memory straight from the operating system and unmaps it again.
 */
#include "platform/pages.h"

#if defined(_WIN32)
#include <windows.h>

void* PlatformPagesTake(std::size_t size) {
    return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// MEM_RELEASE requires a size of 0 and frees the whole reservation.
void PlatformPagesGive(void* pages, std::size_t) { ::VirtualFree(pages, 0, MEM_RELEASE); }

#else
#include <sys/mman.h>

void* PlatformPagesTake(std::size_t size) {
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not as null.
    return pages == MAP_FAILED ? nullptr : pages;
}

void PlatformPagesGive(void* pages, std::size_t size) { ::munmap(pages, size); }
#endif
