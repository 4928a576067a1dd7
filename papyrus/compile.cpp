// A script of native declarations only is written by the writer of such
// scripts, byte for byte as before code was compiled; any other script goes
// through the checks and code generation of codegen.cpp.
#include "compile.h"

#include <algorithm>

#include "codegen.h"
#include "parser.h"
#include "pex_writer.h"

namespace pex {

namespace {

// The file name without its last extension: "Some.psc" is "Some".
std::string Stem(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

// Declarations of native functions and nothing else.
bool NativeOnly(const ScriptDecl& d) {
    if (!d.imports.empty() || !d.variables.empty() || !d.properties.empty() || !d.states.empty()) return false;
    for (const FunctionDecl& f : d.functions)
        if (!f.native || f.event) return false;
    return true;
}

// What the writer of native-only scripts can store: the editor's two flags.
bool DefaultFlagsOnly(const ScriptDecl& d) {
    for (const UserFlagUse& f : d.flags)
        if (Lower(f.name) != "hidden" && Lower(f.name) != "conditional") return false;
    for (const FunctionDecl& f : d.functions)
        if (!f.flags.empty()) return false;
    return true;
}

// The checks of codegen.cpp, for a script whose declarations stand on their
// own: the scripts it names as types or extends need not be found.
void CheckNativeOnly(const ScriptDecl& d, const std::string& stem, Diagnostics& diagnostics) {
    Library none({});
    CodeScript ignored;
    GenerateCode(d, stem, none, DefaultUserFlags(), ignored, diagnostics, true);
}

}  // namespace

CompileResult Compile(const std::string& source, const std::string& fileName, const CompileSettings& settings) {
    CompileResult result;
    const ScriptDecl decl = ParseSource(source, result.diagnostics);
    result.scriptName = decl.name;
    WriteOptions options;
    options.sourceName = fileName;
    options.time = settings.time;
    const std::vector<UserFlagDef> defaults = DefaultUserFlags();
    const std::vector<UserFlagDef>& flags = settings.userFlags ? *settings.userFlags : defaults;
    if (result.diagnostics.empty()) {
        try {
            const bool nativeOnly = NativeOnly(decl);
            if (nativeOnly && settings.userFlags == nullptr && DefaultFlagsOnly(decl)) {
                CheckNativeOnly(decl, Stem(fileName), result.diagnostics);
                if (result.diagnostics.empty()) result.bytes = WritePex(ParseScript(source), options);
            } else {
                Library none({});
                CodeScript code;
                if (GenerateCode(decl, Stem(fileName), settings.library ? *settings.library : none, flags, code,
                                 result.diagnostics, nativeOnly))
                    result.bytes = WriteCodePex(code, options);
            }
        } catch (const CompileError& e) {
            result.diagnostics.push_back({e.at(), e.what()});
        }
    }
    std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
    });
    // A fault found twice at one place (a type checked at each use) is said once.
    const auto same = [](const Diagnostic& a, const Diagnostic& b) {
        return a.at.line == b.at.line && a.at.column == b.at.column && a.message == b.message;
    };
    result.diagnostics.erase(std::unique(result.diagnostics.begin(), result.diagnostics.end(), same),
                             result.diagnostics.end());
    if (!result.diagnostics.empty()) result.bytes.clear();
    return result;
}

}  // namespace pex
