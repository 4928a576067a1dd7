#pragma once
// Reading the plugin's start-up log and the game's script log.

#include <cstddef>
#include <string>
#include <vector>

#include "doctor/files.h"

namespace doctor {

// What the plugin's log says of the start that wrote it. The plugin starts
// its log afresh each time the DLL is loaded.
struct PluginLogReading {
    enum class Outcome {
        Loaded,            // accepted the runtime and handed its functions over
        LoadedUnregistered,  // accepted, but the extender took no functions
        RefusedRuntime,    // refused the game version
        RefusedEditor,     // refused because the editor loaded it
        QueriedOnly,       // named itself, then nothing: the start stopped there
        Empty,             // loaded as a DLL, never asked by the extender
        Unknown,           // not lines this plugin writes
    };
    Outcome outcome = Outcome::Unknown;
    std::string runtimeWord;  // the refused version word, as written
    std::vector<std::string> lines;
};

PluginLogReading ReadPluginLog(const std::string& text);

// The lines of a text file holding `needle` (in any case), read in pieces so
// that a file of any size costs little memory. At most `keep` lines are
// kept, each cut to `width` bytes.
struct LineScan {
    std::vector<std::string> lines;
    std::size_t matched = 0;  // every matching line, kept or not
    std::size_t errors = 0;   // matching lines that say "error"
};

LineScan ScanLines(const InputFile& file, const std::string& needle, std::size_t keep, std::size_t width);

}  // namespace doctor
