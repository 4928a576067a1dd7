// Starts the real DLL in the simulated host as the script extender would, so
// that the DLL writes its own log into the working folder: the logs the
// check-up's tests install are the plugin's, not copies of its lines.
//
// Usage: write_plugin_log loaded | runtime <hex version word> | editor
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testhost/plugin.h"
#include "testhost/sim.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    testhost::Host& host = testhost::Host::Get();
    host.Reset();
    testhost::Loader loader;
    if (std::strcmp(argv[1], "runtime") == 0 && argc == 3) {
        loader.hostVersion = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16));
    } else if (std::strcmp(argv[1], "editor") == 0) {
        loader.editorFlag = 1;
    } else if (std::strcmp(argv[1], "loaded") != 0) {
        return 2;
    }
    PluginIdentity identity{};
    const bool accepted = loader.Query(&identity);
    if (accepted && !(loader.Load() && loader.Register(host.Registry()))) return 1;
    host.DestroyAddedFunctions();
    // A refusal is the outcome asked for; only an acceptance of a refused start is wrong.
    return accepted == (std::strcmp(argv[1], "loaded") == 0) ? 0 : 1;
}
