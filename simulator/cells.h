#pragma once
// The host's cells for converted arguments, as the script machine makes them.

#include "host/script_vm.h"
#include "simulator/argument_text.h"

namespace sim {
class Host;
}

namespace simulator {

ScriptValue MakeCell(sim::Host& host, const Argument& argument);

}  // namespace simulator
