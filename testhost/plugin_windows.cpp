// Windows: the real DLL, loaded beside the test program as the loader does.
// Its waits are observed by patching its import of KERNEL32!Sleep.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testhost/plugin.h"

namespace testhost {

// Loads the DLL on first need and diverts its imported functions by overwriting slots in its
// import address table. Plugin does the loading, so SetSleepHook and CountPages call it before
// ImportSlot walks the loaded image. The patches live in that image, so they must be set again
// once the DLL has been unloaded and loaded anew. A failed load or a missing import prints a
// message and aborts.
void ResetLogMark();

namespace {
// Null while the DLL is not loaded; Plugin then loads it.
HMODULE module = nullptr;
constexpr char kDllName[] = "VelkoToolsPluginScript.dll";

// The DLL's preferred base and image size, from the file beside the program.
bool ReadPreferredRange(std::uintptr_t* base, std::size_t* size) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A truncated path comes back with the buffer's full size as its length, hence the upper
    // bound.
    if (length == 0 || length >= MAX_PATH) return false;
    char* slash = std::strrchr(path, '\\');
    // sizeof counts the name's terminating zero, 27 bytes in all, so a folder part of 233
    // characters with its backslash just fits the 260 of MAX_PATH.
    if (!slash || (slash - path) + 1 + sizeof kDllName > MAX_PATH) return false;
    std::memcpy(slash + 1, kDllName, sizeof kDllName);
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::uint8_t headers[4096] = {};
    const std::size_t got = std::fread(headers, 1, sizeof headers, file);
    std::fclose(file);
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, headers, sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
    // one. The sum then keeps the NT headers within the bytes actually read.
    if (got < sizeof dos || dos.e_lfanew < 0 || static_cast<std::size_t>(dos.e_lfanew) + sizeof nt > got) return false;
    std::memcpy(&nt, headers + dos.e_lfanew, sizeof nt);
    *base = nt.OptionalHeader.ImageBase;
    *size = nt.OptionalHeader.SizeOfImage;
    return true;
}

// With VELKO_DLL_ELSEWHERE set, the DLL's preferred range is taken first, so
// that the system loads it elsewhere and applies its relocations, as in a game
// whose address space is already in use there.
void TakePreferredRange() {
    // The reservation is kept for the life of the process, so later reloads find the range
    // occupied too, and a second attempt to reserve it would fail.
    static bool taken = false;
    if (taken || !std::getenv("VELKO_DLL_ELSEWHERE")) return;
    std::uintptr_t base = 0;
    std::size_t size = 0;
    if (!ReadPreferredRange(&base, &size) ||
        !VirtualAlloc(reinterpret_cast<void*>(base), size, MEM_RESERVE, PAGE_NOACCESS)) {
        std::fprintf(stderr, "cannot take the DLL's preferred range (error %lu)\n", GetLastError());
        std::abort();
    }
    taken = true;
}

void LoadDll() {
    // Must come before LoadLibraryA, which would otherwise be free to use the preferred base.
    TakePreferredRange();
    module = LoadLibraryA(kDllName);
    if (!module) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", kDllName, GetLastError());
        std::abort();
    }
    std::uintptr_t base = 0;
    std::size_t size = 0;
    // Confirms that the relocated case is really the one under test.
    if (std::getenv("VELKO_DLL_ELSEWHERE") && ReadPreferredRange(&base, &size) &&
        reinterpret_cast<std::uintptr_t>(module) == base) {
        std::fprintf(stderr, "the DLL was loaded at its preferred base after all\n");
        std::abort();
    }
    ResetLogMark();
}

// The import address table slot of KERNEL32!<name> in the DLL.
void** ImportSlot(const char* name) {
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor list ends with an entry whose Name is 0.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "KERNEL32.dll") != 0) continue;
        // The loader overwrites the FirstThunk entries with function addresses, so names are read
        // from OriginalFirstThunk where there is one. Both tables run in parallel: name i belongs
        // to slot i.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<void**>(base + d->FirstThunk);
        for (int i = 0; names[i].u1.AddressOfData; ++i) {
            // An import by ordinal has no name to compare.
            if (names[i].u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0) return &slots[i];
        }
    }
    return nullptr;
}

void Patch(void** slot, void* target) {
    DWORD old = 0;
    // The table's page may be read-only, so it is made writable for the store and then given its
    // old protection back.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
    *slot = target;
    VirtualProtect(slot, sizeof(void*), old, &old);
}

SleepHook hook = nullptr;
// Does not wait itself; the plugin's call returns as soon as the hook does.
void WINAPI HookedSleep(DWORD milliseconds) { hook(static_cast<std::uint32_t>(milliseconds)); }

LPVOID WINAPI CountedVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
    // This goes through the test program's own import, which is not patched, so it does not call
    // itself.
    LPVOID pages = VirtualAlloc(address, size, type, protect);
    NotePagesTaken(pages, size);
    return pages;
}
// A release gives the whole block back, with a size of 0.
BOOL WINAPI CountedVirtualFree(LPVOID address, SIZE_T size, DWORD type) {
    const BOOL freed = VirtualFree(address, size, type);
    // Decommitting keeps the address range, so only a release ends an entry.
    if (freed && type == MEM_RELEASE) NotePagesGiven(address, 0, false);
    return freed;
}
}  // namespace

PluginExports Plugin() {
    if (!module) LoadDll();
    // Looked up at each call, because a reload may place the DLL elsewhere. Pointers obtained
    // before an unload must not be used after it.
    return {reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(module, "SKSEPlugin_Query"))),
            reinterpret_cast<LoadFn>(reinterpret_cast<void*>(GetProcAddress(module, "SKSEPlugin_Load")))};
}

bool ReloadPlugin() {
    if (module) FreeLibrary(module);
    module = nullptr;
    LoadDll();
    return true;
}

bool UnloadPlugin() {
    // If freeing fails, the handle is kept and the DLL still counts as loaded.
    if (module && !FreeLibrary(module)) return false;
    module = nullptr;
    return true;
}

void SetSleepHook(SleepHook h) {
    Plugin();
    void** slot = ImportSlot("Sleep");
    if (!slot) {
        std::fprintf(stderr, "the DLL does not import Sleep\n");
        std::abort();
    }
    hook = h;
    // A null hook puts back the real Sleep, looked up afresh in KERNEL32.
    void* target = h ? reinterpret_cast<void*>(&HookedSleep)
                     : reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KERNEL32.dll"), "Sleep"));
    Patch(slot, target);
}

void CountPages(bool on) {
    Plugin();
    // The ledger is cleared before the slots change, so no take seen through a new slot is wiped.
    StartPageLedger(on);
    const struct {
        const char* name;
        void* counted;
    } hooks[] = {{"VirtualAlloc", reinterpret_cast<void*>(&CountedVirtualAlloc)},
                 {"VirtualFree", reinterpret_cast<void*>(&CountedVirtualFree)}};
    for (const auto& h : hooks) {
        void** slot = ImportSlot(h.name);
        if (!slot) {
            std::fprintf(stderr, "the DLL does not import %s\n", h.name);
            std::abort();
        }
        Patch(slot, on ? h.counted : reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KERNEL32.dll"), h.name)));
    }
}

}  // namespace testhost
