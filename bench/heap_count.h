#pragma once
// Counts the blocks taken from the C and C++ heap while a script call runs,
// as the plugin's or as the host's (see trampolines.h for how the two are told
// apart).

namespace bench {

struct HeapCounts {
    long plugin = 0;
    long host = 0;
};

// False in a sanitizer build, whose allocator stays in place.
bool HeapCounted();
HeapCounts& Counts();

}  // namespace bench
