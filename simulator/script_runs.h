#pragma once
// Compiled scripts run in a scenario: the [[script]] tables load .pex files
// and make objects with properties bound to the scenario's forms, the
// [[run]] tables call a function or send an event and check the traces and
// the records afterwards. Calls into VelkoToolsPluginScript go to the
// plugin through the simulated host, on the same records.

#include <cstdio>
#include <string>
#include <vector>

#include "simulator/calls.h"
#include "simulator/world.h"

namespace testhost {
class Host;
}

namespace simulator {

struct ScriptOptions {
    bool json = false;
    bool trace = false;  // every instruction with its source line
};

struct ScriptRunsResult {
    bool any = false;  // the scenario has scripts or runs
    std::size_t runs = 0, met = 0, missed = 0;
    std::vector<std::string> missedLines;  // "file:line: what", for standard error
    std::vector<std::string> faults;       // counts the plugin's calls did not give back
    std::string json;                      // the "script_runs" member, with --json
};

// Whether the scenario file has [[script]] or [[run]] tables. Their own keys
// are read here, not by the scenario reader.
bool IsScriptKey(const std::string& key);

// Loads the scripts, makes the runs in the file's order and prints them (or
// builds their JSON). Bad input (a missing or malformed .pex, an unknown
// object, property or form) throws InputError with the file and line.
ScriptRunsResult RunScripts(testhost::Host& host, const StartedPlugin& plugin, const World& world, const std::string& file,
                            const ScriptOptions& options);

// The run's JSON document with the script runs added as "script_runs".
std::string WithScriptRuns(const std::string& report, const ScriptRunsResult& runs);

}  // namespace simulator
