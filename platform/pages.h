#pragma once
// Memory straight from the system's page allocator, outside every heap: a
// text cut too long for the stack is made in it.

#include <cstddef>

// Null when the system refuses.
void* PlatformPagesTake(std::size_t size);
void PlatformPagesGive(void* pages, std::size_t size);
