#pragma once
// The functions a compiled script (.pex) declares, as far as the check-up
// needs them: the script's name and each function's name and flags.

#include <cstdint>
#include <string>
#include <vector>

namespace doctor {

struct DeclaredFunction {
    std::string name;
    std::string state;  // "" for functions outside any State block
    bool global = false;
    bool native = false;
};

struct ScriptDeclarations {
    std::string scriptName;  // the first object's name
    std::vector<DeclaredFunction> functions;
};

// Reads the file's declarations with the project's .pex reader. False, with
// the reader's words (offset and what was wrong), for a malformed file.
bool ReadScriptDeclarations(const std::vector<std::uint8_t>& bytes, ScriptDeclarations* out, std::string* problem);

}  // namespace doctor
