// Reads script source into its tree (ast.h), noting every fault it finds
// with its place and going on after each, so that one run reports them all.
#pragma once

#include <string>

#include "../text/text.h"
#include "ast.h"
#include "script.h"

namespace pex {

// Blocks and parentheses nest at most this deep; deeper source is refused
// with a message rather than risking the compiler's stack.
constexpr int kMaxNesting = 128;
// One statement's expressions hold at most this many operators, member
// accesses, indexes, calls and casts: a chain of them is a tree as deep as
// it is long, and the code generator walks it recursively.
constexpr int kMaxOperators = 512;

// The whole script. With declarationsOnly, function bodies are skipped
// unread: what another script needs of this one is its declarations.
ScriptDecl ParseSource(const std::string& source, Diagnostics& diagnostics, bool declarationsOnly = false);

// The declarations of a script whose functions are all native, for the
// programs that read the release's script; throws a CompileError at the
// first fault or at anything else such a script cannot hold.
Script ParseScript(const std::string& source);

// ASCII lower case, the form names are compared in.
using text::Lower;

}  // namespace pex
