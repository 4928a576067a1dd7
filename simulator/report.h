#pragma once
// What a run prints: each call with its result and changed fields as text,
// or the whole run as one JSON document for other tools.

#include <cstdio>
#include <string>
#include <vector>

#include "simulator/calls.h"
#include "simulator/world.h"

namespace simulator {

// One call as text: "line 12  GetSpellType(Sparks) = 2", then one line per
// changed field, "    Sparks.type: 0 -> 2".
void PrintCall(std::FILE* out, const World& world, const CallOutcome& outcome);
// "12 calls; expectations: 5 met, 1 missed".
void PrintSummary(std::FILE* out, const std::vector<CallOutcome>& outcomes);

struct RunReport {
    std::string scenario;
    const StartedPlugin* plugin = nullptr;
    const World* world = nullptr;
    const std::vector<CallOutcome>* outcomes = nullptr;
    std::vector<std::string> faults;  // what the simulated host saw the plugin do wrong
};
// The run as JSON: the calls with results and changes, then every form's
// named fields as they are afterwards.
std::string JsonReport(const RunReport& report);

}  // namespace simulator
