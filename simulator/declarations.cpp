// Reads function declarations and doc comments from the script source.

#include "simulator/declarations.h"

#include <string>

#include "papyrus/parser.h"
#include "papyrus/script.h"
#include "script_source.h"  // generated from scripts/VelkoToolsPluginScript.psc

namespace simulator {

// The script compiler's own reader, so that help and list read the script
// exactly as the game's .pex was made from it.
std::vector<Declaration> ParseDeclarations(std::string_view source) {
    const pex::Script script = pex::ParseScript(std::string(source));
    std::vector<Declaration> out;
    for (const pex::Function& f : script.functions) {
        Declaration d;
        d.name = f.name;
        d.text = (f.returnType == "None" ? "" : f.returnType + " ") + "Function " + f.name + "(";
        for (std::size_t i = 0; i < f.params.size(); ++i)
            d.text += (i ? ", " : "") + f.params[i].type + " " + f.params[i].name;
        d.text += ")";
        d.doc = f.doc;
        out.push_back(std::move(d));
    }
    return out;
}

std::string_view ScriptSource() { return kScriptSource; }

}  // namespace simulator
