#pragma once
// The script source's declarations and their doc comments, for `help` and
// `list`, as the script compiler reads them.

#include <string>
#include <string_view>
#include <vector>

namespace simulator {

struct Declaration {
    std::string name;
    std::string text;  // "Int Function GetSpellType(Spell akSpell)"
    std::string doc;   // the comment's text, its lines without common indentation
};

std::vector<Declaration> ParseDeclarations(std::string_view source);

// The script source the program was built with.
std::string_view ScriptSource();

}  // namespace simulator
