// Reads the source of a script whose functions are all native into its
// declarations, or throws a CompileError at the first construct that such a
// script cannot hold.
#pragma once

#include <string>

#include "script.h"

namespace pex {

Script ParseScript(const std::string& source);

}  // namespace pex
