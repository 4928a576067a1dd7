#pragma once
// The plugin as the host sees it: its two exports, the loader records it is
// given, its log file, and the one operating-system call it makes while a
// script call waits (Sleep). On Linux the plugin is linked in; on Windows the
// real DLL is loaded with LoadLibrary.

#include <cstdint>
#include <string>
#include <vector>

#include "host/loader.h"  // the names of the records' types only; written by the offsets of facts.h
#include "testhost/facts.h"

namespace testhost {

using QueryFn = bool(HOST_CDECL*)(const LoaderRecord*, PluginIdentity*);
using LoadFn = bool(HOST_CDECL*)(const LoaderRecord*);

struct PluginExports {
    QueryFn query = nullptr;
    LoadFn load = nullptr;
};

// The plugin's exports, loading it on first use.
PluginExports Plugin();
// Unloads and loads the DLL again, so its log starts afresh. Answers false
// where the plugin is linked in (Linux); LogLines then reads from MarkLog.
bool ReloadPlugin();
// Unloads the DLL; the next use loads it again. Answers false where the
// plugin is linked in (Linux).
bool UnloadPlugin();
void MarkLog();
std::vector<std::string> LogLines();  // the log file's lines since the load or the mark

// Plays the script extender's loader around one plugin.
class Loader {
public:
    Loader();
    ~Loader();
    std::uint32_t hostVersion = kSupportedHostVersion;
    std::uint32_t editorFlag = 0;
    bool interfaceAvailable = true;  // requestInterface(2) answers the record
    bool acceptCallback = true;      // addRegistrationCallback answers true

    bool Query(PluginIdentity* identity);
    bool Load();
    // Runs the registration callback the plugin handed over, as the VM does.
    bool Register(ScriptRegistry* registry);

    using Callback = bool(HOST_CDECL*)(ScriptRegistry* registry);
    Callback callback = nullptr;
    int pluginHandleRequests = 0;
    std::vector<std::uint32_t> interfaceRequests;
    static constexpr std::uint32_t kPluginHandle = 0x00000A11;

    alignas(4) std::uint8_t record[loader_at::kSize]{};
    alignas(4) std::uint8_t registration[loader_at::kRegistrationSize]{};
};

// Observes every wait of the plugin (Sleep with its milliseconds) in place
// of the wait, as the plugin's own SetSleepHook does where it is linked in;
// null restores the platform's Sleep.
using SleepHook = void (*)(std::uint32_t milliseconds);
void SetSleepHook(SleepHook hook);

// The plugin's requests for memory pages from the system (a text cut too long
// for the stack is made in them), counted from CountPages(true) on: how many
// were made, the size the last one asked for, and how many are held (not
// given back, or given back with another size than the one asked for, which
// leaves pages behind).
struct PageUse {
    std::size_t takes = 0;
    std::size_t lastSize = 0;
    std::size_t held = 0;
};
void CountPages(bool on);
PageUse Pages();
// The ledger behind Pages, kept by each build's hooks on the system's calls.
void StartPageLedger(bool on);
void NotePagesTaken(const void* at, std::size_t size);
void NotePagesGiven(const void* at, std::size_t size, bool sizeGiven);

}  // namespace testhost
