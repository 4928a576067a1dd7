#pragma once
// The functions a compiled script (.pex) declares, as far as the check-up
// needs them: the script's name and each function's name, flags, result
// and parameter types.

#include <cstdint>
#include <string>
#include <vector>

namespace doctor {

struct DeclaredFunction {
    std::string name;
    std::string state;  // "" for functions outside any State block
    bool global = false;
    bool native = false;
    std::string returnType;  // "None" when it answers nothing
    std::vector<std::string> paramTypes;
};

struct ScriptDeclarations {
    std::string scriptName;  // the first object's name
    std::vector<DeclaredFunction> functions;
};

// Reads the file's declarations with the project's .pex reader. False, with
// the reader's words (offset and what was wrong), for a malformed file.
bool ReadScriptDeclarations(const std::vector<std::uint8_t>& bytes, ScriptDeclarations* out, std::string* problem);

// The declarations of the script source this release ships, read with the
// script compiler's own parser (the one that compiled the release's .pex).
ScriptDeclarations ReleaseDeclarations();

}  // namespace doctor
