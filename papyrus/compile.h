// The compile step of velko-pex: the text of one source in, the bytes of its
// compiled script file out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script.h"

namespace pex {

struct Compiled {
    std::string scriptName;  // as the Scriptname line writes it
    std::vector<std::uint8_t> bytes;
};

// Compiles source, read from the file named fileName (the name only, no
// folder), stamping time as its compilation and modification time. Throws a
// CompileError at the first fault, a Scriptname that is not the file's name
// included.
Compiled CompileSource(const std::string& source, const std::string& fileName, std::uint64_t time);

}  // namespace pex
