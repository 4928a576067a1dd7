// Turns the declarations of a native-only script into the bytes of the
// game's compiled script file: big-endian, version 3.2, game 1, one object
// with one empty-named state holding a function record per declaration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script.h"

namespace pex {

#ifdef VELKO_PEX_FAULTS
// Deliberate mistakes, compiled only into the tests' copy of the writer, so
// that the tests show each of them is caught.
enum class Fault {
    None,
    LittleEndianObjectFlags,  // the object's user flags in the wrong byte order
    SizeWithoutItself,        // the object size leaves out its own 4 bytes
    FunctionFlagsSwapped,     // global in bit 1, native in bit 0
    FunctionDocLeftOut,       // every function's doc string stored as empty
};
#endif

struct WriteOptions {
    std::string sourceName;          // stored as the source file name: the file name only, no folder
    std::uint64_t time = 0;          // compilation and source modification time, seconds since 1970
    std::string user = "velko-pex";  // fixed texts, so that every machine writes the same bytes
    std::string machine = "reproducible";
#ifdef VELKO_PEX_FAULTS
    Fault fault = Fault::None;
#endif
};

// Throws a CompileError when the file cannot hold the script exactly: more
// than 65,535 distinct strings or a text longer than 65,535 bytes.
std::vector<std::uint8_t> WritePex(const Script& script, const WriteOptions& options);

}  // namespace pex
