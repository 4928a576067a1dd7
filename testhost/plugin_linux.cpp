// Linux: the plugin's code is linked into the test program. Its page requests
// are seen through the linker's --wrap of mmap and munmap (testhost's
// CMakeLists.txt), which sends the program's own calls here.

#include <sys/mman.h>
#include <sys/types.h>

#include <cstddef>

#include "platform/sleep.h"
#include "testhost/plugin.h"

extern "C" bool HOST_CDECL SKSEPlugin_Query(const LoaderRecord*, PluginIdentity*);
extern "C" bool HOST_CDECL SKSEPlugin_Load(const LoaderRecord*);

extern "C" {
void* __real_mmap(void* address, std::size_t size, int protection, int flags, int fd, off_t offset);
int __real_munmap(void* address, std::size_t size);

void* __wrap_mmap(void* address, std::size_t size, int protection, int flags, int fd, off_t offset) {
    void* pages = __real_mmap(address, size, protection, flags, fd, offset);
    if (pages != MAP_FAILED && (flags & MAP_ANONYMOUS)) testhost::NotePagesTaken(pages, size);
    return pages;
}
int __wrap_munmap(void* address, std::size_t size) {
    const int status = __real_munmap(address, size);
    if (status == 0) testhost::NotePagesGiven(address, size, true);
    return status;
}
}

namespace testhost {

PluginExports Plugin() { return {&SKSEPlugin_Query, &SKSEPlugin_Load}; }

bool ReloadPlugin() { return false; }

bool UnloadPlugin() { return false; }

void SetSleepHook(SleepHook hook) { ::SetSleepHook(hook); }

void CountPages(bool on) {
    StartPageLedger(on);
}

}  // namespace testhost
