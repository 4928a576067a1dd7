// The compile step of velko-pex: the text of one source in, the bytes of its
// compiled script file or every fault found in it out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ast.h"
#include "library.h"

namespace pex {

struct CompileSettings {
    Library* library = nullptr;                     // the run's import folders; null for none
    const std::vector<UserFlagDef>* userFlags = nullptr;  // null for the editor's two flags
    std::uint64_t time = 0;                         // stamped as the compilation and modification time
};

struct CompileResult {
    std::string scriptName;  // as the Scriptname line writes it
    std::vector<std::uint8_t> bytes;
    Diagnostics diagnostics;  // in source order; empty when bytes hold the compiled file
    bool ok() const { return diagnostics.empty(); }
};

// Compiles source, read from the file named fileName (the name only, no
// folder).
CompileResult Compile(const std::string& source, const std::string& fileName, const CompileSettings& settings);

}  // namespace pex
