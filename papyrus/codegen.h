// Checks a parsed script against the language's rules and the declarations
// of the scripts it uses, and builds its compiled form: every function's
// locals and instructions in the shapes the editor's compiler writes.
#pragma once

#include <string>
#include <vector>

#include "ast.h"
#include "code.h"
#include "library.h"

namespace pex {

// Fills out and returns true, or notes each fault in diagnostics and
// returns false. fileStem is the source file's name without ".psc". With
// typesAsWritten, a script named as a type or a parent need not be found
// (the declarations of a native-only script stand on their own).
bool GenerateCode(const ScriptDecl& script, const std::string& fileStem, Library& library,
                  const std::vector<UserFlagDef>& userFlags, CodeScript& out, Diagnostics& diagnostics,
                  bool typesAsWritten = false);

}  // namespace pex
