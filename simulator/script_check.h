#pragma once
// velko-host check: every call compiled scripts make into
// VelkoToolsPluginScript, against the functions the plugin declares.

#include <cstdio>
#include <string>
#include <vector>

namespace simulator {

// Lists each call (script, function, source line) and reports each call of
// a function the plugin does not have, a wrong argument count, an argument
// whose type does not convert to the parameter's, and a literal argument
// outside the range the function documents. Answers 0 when there is nothing
// to report, 1 when there is, 2 when a file cannot be read as a .pex.
int CheckScripts(const std::vector<std::string>& paths, std::FILE* out, std::FILE* err);

}  // namespace simulator
