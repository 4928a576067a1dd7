// Declarations read with the project's .pex reader (papyrus/pex_reader.h).
#include "doctor/script_declarations.h"

#include "papyrus/pex_reader.h"

namespace doctor {

bool ReadScriptDeclarations(const std::vector<std::uint8_t>& bytes, ScriptDeclarations* out, std::string* problem) {
    try {
        const pexfile::File file = pexfile::Read(bytes);
        ScriptDeclarations d;
        if (!file.objects.empty()) {
            const pexfile::Object& object = file.objects.front();
            d.scriptName = object.name;
            for (const pexfile::State& state : object.states)
                for (const pexfile::Function& f : state.functions) d.functions.push_back({f.name, state.name, f.global(), f.native()});
        }
        *out = std::move(d);
        return true;
    } catch (const pexfile::ReadError& e) {
        *problem = e.what();
        return false;
    }
}

}  // namespace doctor
