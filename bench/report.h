#pragma once
// The benchmark's tables: instructions per call against each call's floor,
// MergeSpells by merged effects, the start-up figure and the DLL's size.

#include <string>
#include <vector>

#include "bench/callgrind_dump.h"

namespace bench {

// `dll` may be empty (no Windows build at hand). Answers 0, or 1 when no dump
// held a case.
int PrintReport(const std::vector<Split>& splits, const std::string& dll);

}  // namespace bench
