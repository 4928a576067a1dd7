// The tests' copy of the writer, with deliberate mistakes the golden
// comparison must catch.
#pragma once

#include <cstdint>
#include <vector>

#include "pex_writer.h"
#include "script.h"

namespace pexfault {

enum class Fault {
    None,
    LittleEndianObjectFlags,  // the object's user flags in the wrong byte order
    SizeWithoutItself,        // the object size leaves out its own 4 bytes
    FunctionFlagsSwapped,     // global in bit 1, native in bit 0
    FunctionDocLeftOut,       // every function's doc string stored as empty
};

std::vector<std::uint8_t> WritePex(const pex::Script& script, const pex::WriteOptions& options, Fault fault);

}  // namespace pexfault
