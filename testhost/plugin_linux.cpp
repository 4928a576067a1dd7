// Linux: the plugin's code is linked into the test program.

#include "platform/sleep.h"
#include "testhost/plugin.h"

extern "C" bool HOST_CDECL SKSEPlugin_Query(const LoaderRecord*, PluginIdentity*);
extern "C" bool HOST_CDECL SKSEPlugin_Load(const LoaderRecord*);

namespace testhost {

PluginExports Plugin() { return {&SKSEPlugin_Query, &SKSEPlugin_Load}; }

bool ReloadPlugin() { return false; }

bool UnloadPlugin() { return false; }

void SetSleepHook(SleepHook hook) { ::SetSleepHook(hook); }

bool CountPageTakes(bool) { return false; }

std::size_t PageTakes() { return 0; }

}  // namespace testhost
