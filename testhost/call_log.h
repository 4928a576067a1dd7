#pragma once
// One routine or slot call of the plugin, as the simulated host records it.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A call: the routine's or slot's name, its arguments as words, and a text
// argument when the routine takes one.
struct Call {
    std::string routine;
    std::vector<std::uint64_t> args;
    std::string text;
};

}  // namespace sim
