// Turns the declarations of a native-only script into the bytes of the
// game's compiled script file: big-endian, version 3.2, game 1, one object
// with one empty-named state holding a function record per declaration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code.h"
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

// A script with code: variables, properties, states, locals, instructions
// and a debug record with a line per instruction for each function that
// has one. Throws a CompileError (at line 0) when a count or a text does not
// fit the file's 16-bit fields.
std::vector<std::uint8_t> WriteCodePex(const CodeScript& script, const WriteOptions& options);

}  // namespace pex
