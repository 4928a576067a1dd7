#pragma once
// Records the script extender's loader shares with the plugin at start-up.
// All of its routines are plain C.

#include <cstddef>
#include <cstdint>

#include "host/abi.h"

struct ScriptRegistry;

using RegistrationCallback = bool (HOST_CDECL*)(ScriptRegistry* registry);

// The loader's interface record number 2.
struct ScriptRegistrationInterface {
    static constexpr std::uint32_t kId = 2;
    std::uint32_t loaderWord00;                                        // 00
    bool (HOST_CDECL* addRegistrationCallback)(RegistrationCallback);  // 04
};
static_assert(offsetof(ScriptRegistrationInterface, addRegistrationCallback) == 0x04);

// Passed to both entry points; only read.
struct LoaderRecord {
    std::uint32_t loaderWord00;                               // 00
    std::uint32_t hostVersion;                                // 04
    std::uint32_t loaderWord08;                               // 08
    std::uint32_t editorFlag;                                 // 0C  non-zero in the editor
    void* (HOST_CDECL* requestInterface)(std::uint32_t id);   // 10
    std::uint32_t (HOST_CDECL* requestPluginHandle)();        // 14
};
static_assert(offsetof(LoaderRecord, hostVersion) == 0x04);
static_assert(offsetof(LoaderRecord, editorFlag) == 0x0C);
static_assert(offsetof(LoaderRecord, requestInterface) == 0x10);
static_assert(offsetof(LoaderRecord, requestPluginHandle) == 0x14);

// Filled by the plugin's query in memory the loader owns.
struct PluginIdentity {
    std::uint32_t identityVersion;  // 00
    const char* name;               // 04
    std::uint32_t pluginVersion;    // 08
};
static_assert(offsetof(PluginIdentity, name) == 0x04);
static_assert(offsetof(PluginIdentity, pluginVersion) == 0x08);
