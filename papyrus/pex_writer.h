// Turns the declarations of a native-only script into the bytes of the
// game's compiled script file: big-endian, version 3.2, game 1, one object
// with one empty-named state holding a function record per declaration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script.h"

namespace pex {

struct WriteOptions {
    std::string sourceName;          // stored as the source file name: the file name only, no folder
    std::uint64_t time = 0;          // compilation and source modification time, seconds since 1970
    std::string user = "velko-pex";  // fixed texts, so that every machine writes the same bytes
    std::string machine = "reproducible";
};

// Throws a CompileError when the file cannot hold the script exactly: more
// than 65,535 distinct strings or a text longer than 65,535 bytes.
std::vector<std::uint8_t> WritePex(const Script& script, const WriteOptions& options);

}  // namespace pex
