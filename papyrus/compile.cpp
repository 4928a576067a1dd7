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

// A UTF-16 source (byte order mark FF FE or FE FF) as UTF-8, which the
// lexer reads; any other source as it is. An unpaired surrogate or an odd
// last byte becomes U+FFFD, which the lexer refuses in text and elsewhere.
std::string AsUtf8(const std::string& source) {
    if (source.size() < 2) return source;
    const unsigned char b0 = static_cast<unsigned char>(source[0]), b1 = static_cast<unsigned char>(source[1]);
    const bool little = b0 == 0xFF && b1 == 0xFE, big = b0 == 0xFE && b1 == 0xFF;
    if (!little && !big) return source;
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const unsigned char a = static_cast<unsigned char>(source[i]), c = static_cast<unsigned char>(source[i + 1]);
        return little ? (static_cast<std::uint32_t>(c) << 8 | a) : (static_cast<std::uint32_t>(a) << 8 | c);
    };
    std::string out;
    auto put = [&](std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    std::size_t i = 2;
    for (; i + 1 < source.size(); i += 2) {
        const std::uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < source.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        put(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
    if (i < source.size()) put(0xFFFD);
    return out;
}

}  // namespace

CompileResult Compile(const std::string& original, const std::string& fileName, const CompileSettings& settings) {
    const std::string source = AsUtf8(original);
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
