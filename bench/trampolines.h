#pragma once
// Tells the plugin's code from the host's while a call runs, for the heap
// count: a trampoline in front of slot 22 of each measured function raises
// velko_bench_in_plugin, and one in front of every host routine and virtual
// slot raises velko_bench_host_depth.

#include <cstdint>

#include "testhost/sim.h"

class IFunction;

extern "C" {
extern std::uint32_t velko_bench_in_plugin;
extern std::uint32_t velko_bench_host_depth;
}

namespace bench {

// Every routine thunk at a fixed address and every slot of the registry's and
// the handle policy's virtual tables goes through a host trampoline.
void MarkHostEntries(testhost::Host& host);
// The function's slot 22 goes through a plugin trampoline (the object gets a
// copy of its virtual table).
void MarkPluginEntry(IFunction* function);

}  // namespace bench
