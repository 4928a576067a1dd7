#pragma once
#include <cstdint>
#include <vector>

#include "host/script_vm.h"

// The host's argument list of one call: the cells of the call's arguments,
// found from a base position the host chooses.
struct ArgumentList {
    std::vector<ScriptValue> cells;
    std::uint32_t base = 0;
};
