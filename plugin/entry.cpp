// The loader's handshake: query, load, and the registration callback.

#include <cstdint>

#include "host/addresses.h"
#include "host/loader.h"
#include "plugin/function_table.h"
#include "plugin/identity.h"
#include "plugin/log.h"

#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
std::uint32_t pluginHandle = 0xFFFFFFFF;  // kept as the loader gave it
ScriptRegistrationInterface* scriptInterface = nullptr;

// The registry arrives only with this callback, so SKSEPlugin_Load can do no more than hand the
// function over.
bool HOST_CDECL RegisterScriptFunctions(ScriptRegistry* registry) {
    RegisterFunctionRows(registry, FunctionTable());
    return true;
}
}  // namespace

// The identity is filled in and the handle requested before either check, so the loader has the
// name and version even when the answer is false, which refuses the plugin.
PLUGIN_EXPORT bool HOST_CDECL SKSEPlugin_Query(const LoaderRecord* loader, PluginIdentity* identity) {
    PluginLog().Message(kPluginName);
    identity->identityVersion = kIdentityVersion;
    identity->name = kPluginName;
    identity->pluginVersion = kPluginVersion;
    pluginHandle = loader->requestPluginHandle();
    if (loader->editorFlag != 0) {
        PluginLog().Message("loaded in editor, marking as incompatible");
        return false;
    }
    // The match is exact: a newer host version is refused just as an older one is.
    if (loader->hostVersion != host::kSupportedHostVersion) {
        PluginLog().Message("unsupported runtime version ", HexWord(loader->hostVersion).text);
        return false;
    }
    return true;
}

// Answers true even when the interface is absent or the callback is turned down; the log then
// shows the first line without "Register Succeeded".
PLUGIN_EXPORT bool HOST_CDECL SKSEPlugin_Load(const LoaderRecord* loader) {
    PluginLog().Message(kPluginName, " is loaded");
    scriptInterface = static_cast<ScriptRegistrationInterface*>(loader->requestInterface(ScriptRegistrationInterface::kId));
    // Without the interface there is nothing to register with.
    if (scriptInterface && scriptInterface->addRegistrationCallback(RegisterScriptFunctions)) {
        PluginLog().Message("Register Succeeded");
    }
    return true;
}
