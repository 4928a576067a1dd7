// The game finds a script by its file name and the editor's compiler refuses
// a Scriptname that is not the file's, so this one does too; letter case
// aside, as the game's file lookup ignores it.
#include "compile.h"

#include "parser.h"
#include "pex_writer.h"

namespace pex {

namespace {

bool SameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The file name without its last extension: "Some.psc" is "Some".
std::string Stem(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

Compiled CompileSource(const std::string& source, const std::string& fileName, std::uint64_t time) {
    const Script script = ParseScript(source);
    if (!SameLetters(script.name, Stem(fileName)))
        throw CompileError(script.at, "the script is named '" + script.name + "' but its file is '" + fileName +
                                          "': the game finds a script by its file name, so the two must match "
                                          "(letter case aside)");
    WriteOptions options;
    options.sourceName = fileName;
    options.time = time;
    return {script.name, WritePex(script, options)};
}

}  // namespace pex
