#pragma once
// The host's cells for converted arguments, as the script machine makes them.

#include "host/script_vm.h"
#include "simulator/argument_text.h"

namespace testhost {
class Host;
}

namespace simulator {

ScriptValue MakeCell(testhost::Host& host, const Argument& argument);

}  // namespace simulator
