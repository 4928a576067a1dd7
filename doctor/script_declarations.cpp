// Declarations read with the project's .pex reader (papyrus/pex_reader.h)
// and, for the release's own source, with the script compiler's parser.
#include "doctor/script_declarations.h"

#include "papyrus/parser.h"
#include "papyrus/pex_reader.h"
#include "release_facts.h"  // generated: the release's script source

namespace doctor {

bool ReadScriptDeclarations(const std::vector<std::uint8_t>& bytes, ScriptDeclarations* out, std::string* problem) {
    try {
        const pexfile::File file = pexfile::Read(bytes);
        ScriptDeclarations d;
        if (!file.objects.empty()) {
            const pexfile::Object& object = file.objects.front();
            d.scriptName = object.name;
            for (const pexfile::State& state : object.states)
                for (const pexfile::Function& f : state.functions) {
                    DeclaredFunction declared{f.name, state.name, f.global(), f.native(), f.returnType, {}};
                    for (const pexfile::NameType& p : f.params) declared.paramTypes.push_back(p.type);
                    d.functions.push_back(std::move(declared));
                }
        }
        *out = std::move(d);
        return true;
    } catch (const pexfile::ReadError& e) {
        *problem = e.what();
        return false;
    }
}

ScriptDeclarations ReleaseDeclarations() {
    // The source compiled into the release's .pex at this build: it parses.
    const pex::Script script = pex::ParseScript(std::string(kReleaseScriptSource, sizeof kReleaseScriptSource - 1));
    ScriptDeclarations d;
    d.scriptName = script.name;
    for (const pex::Function& f : script.functions) {
        DeclaredFunction declared{f.name, "", f.global, f.native, f.returnType, {}};
        for (const pex::Parameter& p : f.params) declared.paramTypes.push_back(p.type);
        d.functions.push_back(std::move(declared));
    }
    return d;
}

}  // namespace doctor
