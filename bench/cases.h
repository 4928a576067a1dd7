#pragma once
// The measured script calls: representative calls of each group of
// functions, on records of the simulated host, each with the floor of its
// cost (floors.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/script_vm.h"
#include "testhost/plugin.h"
#include "testhost/sim.h"

class IFunction;

namespace bench {

struct Case {
    std::string label;
    const char* function;
    int floor = 0;              // the least the plugin's side can cost
    std::uint32_t effects = 0;  // MergeSpells: effects merged per call
    std::function<std::vector<ScriptValue>()> arguments;
    std::function<void(const ScriptValue& result)> afterCall;  // checks, and the host's own work between calls
    bool measured = true;  // false: a path whose heap blocks alone are counted
};

// The host with the plugin started (query, load, registration) and the cases'
// records made.
class Bench {
public:
    Bench();

    // Slot 22 as the VM calls it, through the simulated host's dispatch.
    void Run(const Case& c, IFunction* function);

    testhost::Host& host = testhost::Host::Get();
    testhost::Loader loader;
    std::vector<Case> cases;

private:
    void MakeCases();
    std::uint8_t* SpellWith(std::uint32_t effects, const void* magicEffect);
};

// The start-up the plugin does as the game loads it: query, load, and the
// registration callback with its 39 functions. Standard output (the log's
// echo) is silenced meanwhile. Answers false when something refused.
bool StartPlugin(testhost::Host& host, testhost::Loader& loader);

}  // namespace bench
