// velko-pex: compiles scripts whose functions are all native into the
// game's .pex files. Usage: velko-pex In.psc... -o Out.pex|folder
//
// Each output is written to a temporary file beside it and renamed into
// place only when complete. When a script fails, its older compiled file is
// removed, so that a build never ships a .pex of an earlier source; nothing
// that is not a compiled script is ever removed or replaced (files.h).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "compile.h"
#include "files.h"

namespace {

namespace fs = std::filesystem;

// The compilation time when SOURCE_DATE_EPOCH is not set: 2026-12-18 00:00
// UTC, the release of version 1. Never the clock, so that every build of a
// source gives the same bytes.
constexpr std::uint64_t kDefaultTime = 1797552000;

constexpr int kCompileFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: velko-pex <In.psc>... -o <Out.pex or folder>\n"
    "       velko-pex --help | --version\n"
    "Compiles scripts whose functions are all native (global or not) into the\n"
    "game's compiled script files.\n"
    "\n"
    "  -o Out.pex  the file to write. An existing one is replaced only if it is a\n"
    "              regular file and not an input; a link is written through.\n"
    "  -o folder   an existing folder: each script is written into it as\n"
    "              <Scriptname>.pex. With several inputs, -o must name a folder.\n"
    "\n"
    "A source is a regular file of at most 16 MiB (16777216 bytes); a UTF-8 byte\n"
    "order mark at its start is skipped. Its Scriptname must be its file name\n"
    "without the extension, letter case aside, as the game finds a script by it.\n"
    "Each output is written to a new file beside it (Out.pex.partial, or\n"
    "Out.pex.1.partial and on when that name is taken) and renamed when complete.\n"
    "When a script fails, its older compiled file (a file that starts as a .pex\n"
    "does) is removed; any other file is left as it is. Every input is compiled\n"
    "even when one fails.\n"
    "The compilation time stored is SOURCE_DATE_EPOCH when set, else 2026-12-18\n"
    "00:00 UTC, so the same source always gives the same bytes.\n"
    "Exit status: 0 every script compiled, 1 a script was not, 2 a usage error.\n";

struct Arguments {
    std::vector<std::string> inputs;
    std::string output;
    bool help = false;
    bool version = false;
};

// Returns 0, or the exit status of a usage error after saying what it is.
int ParseArguments(int argc, char** argv, Arguments& args) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-') {
            args.inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-h" || arg == "--help") {
            args.help = true;
        } else if (arg == "--version") {
            args.version = true;
        } else if (arg == "-o" && i + 1 < argc && args.output.empty() && argv[i + 1][0] != '\0') {
            args.output = argv[++i];
        } else {
            std::cerr << "velko-pex: unexpected argument '" << arg << "'\n" << kUsageText;
            return kUsage;
        }
    }
    if (args.help || args.version) return 0;
    if (args.inputs.empty() || args.output.empty()) {
        std::cerr << kUsageText;
        return kUsage;
    }
    return 0;
}

bool CompileTime(std::uint64_t& time) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch) {
        time = kDefaultTime;
        return true;
    }
    if (!*epoch || std::strlen(epoch) > 19) return false;
    std::uint64_t value = 0;
    for (const char* c = epoch; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    time = value;
    return true;
}

// What -o names: one file, or a folder to write each script into.
struct Destination {
    fs::path path;
    bool folder = false;
};

// One run over its inputs: the outputs written so far, so that two scripts
// of one name do not overwrite each other.
class Run {
public:
    Run(std::vector<pex::Input> inputs, Destination destination, std::uint64_t time)
        : inputs_(std::move(inputs)), destination_(std::move(destination)), time_(time) {}

    // Compiles every input; true when each one was.
    bool CompileAll() {
        bool all = true;
        for (const pex::Input& in : inputs_) all = CompileOne(in) && all;
        return all;
    }

private:
    bool CompileOne(const pex::Input& in) {
        fs::path target;
        std::string error;
        if (!destination_.folder && !pex::PlaceOutput(destination_.path, inputs_, target, error))
            return Fail(in, error);
        std::string source;
        if (!pex::ReadSource(in.path, source, error)) return FailAndRemoveStale(in, target, error);
        const std::string fileName = pex::PathOf(in.path).filename().string();
        pex::Compiled compiled;
        try {
            compiled = pex::CompileSource(source, fileName, time_);
        } catch (const pex::CompileError& e) {
            std::cerr << in.path << ":" << e.at().line << ":" << e.at().column << ": error: " << e.what() << "\n";
            RemoveStale(in, target);
            return false;
        }
        if (destination_.folder &&
            !pex::PlaceOutput(destination_.path / (compiled.scriptName + ".pex"), inputs_, target, error))
            return Fail(in, error);
        if (const std::optional<pex::FileId> id = pex::IdentityOf(target)) {
            for (const auto& [writtenId, from] : written_)
                if (writtenId == *id)
                    return Fail(in, "will not write '" + target.string() + "': it was written from '" + from +
                                        "' in this run, and two scripts cannot share one name");
        }
        if (!pex::WriteOutput(target, compiled.bytes, error)) return FailAndRemoveStale(in, target, error);
        if (const std::optional<pex::FileId> id = pex::IdentityOf(target)) written_.emplace_back(*id, in.path);
        return true;
    }

    static bool Fail(const pex::Input& in, const std::string& error) {
        std::cerr << in.path << ": error: " << error << "\n";
        return false;
    }

    bool FailAndRemoveStale(const pex::Input& in, const fs::path& target, const std::string& error) {
        Fail(in, error);
        RemoveStale(in, target);
        return false;
    }

    // The output of an earlier compile of in: target when known, else, in a
    // folder, the file named after the source, letter case aside (the
    // Scriptname, when it could not be read, matches the file's name).
    void RemoveStale(const pex::Input& in, const fs::path& target) {
        std::vector<fs::path> stale;
        if (!target.empty()) stale.push_back(target);
        else if (destination_.folder)
            stale = pex::FolderEntriesNamed(destination_.path, pex::PathOf(in.path).stem().string() + ".pex");
        for (const fs::path& path : stale) {
            const std::string note = pex::RemoveStaleOutput(path, inputs_);
            if (!note.empty()) std::cerr << "velko-pex: note: " << note << "\n";
        }
    }

    std::vector<pex::Input> inputs_;
    Destination destination_;
    std::uint64_t time_;
    std::vector<std::pair<pex::FileId, std::string>> written_;
};

}  // namespace

int main(int argc, char** argv) {
    pex::CommandLine line(argc, argv);
    Arguments args;
    if (const int status = ParseArguments(line.argc(), line.argv(), args)) return status;
    if (args.help) {
        std::cout << kUsageText;
        return 0;
    }
    if (args.version) {
        std::cout << "velko-pex " VELKO_PEX_VERSION "\n";
        return 0;
    }
    std::uint64_t time = 0;
    if (!CompileTime(time)) {
        std::cerr << "velko-pex: SOURCE_DATE_EPOCH must be a number of seconds since 1970\n";
        return kUsage;
    }
    Destination destination{pex::PathOf(args.output), pex::IsFolder(pex::PathOf(args.output))};
    if (args.inputs.size() > 1 && !destination.folder) {
        std::cerr << "velko-pex: with several inputs, -o must name an existing folder, and '" << args.output
                  << "' is not one\n";
        return kUsage;
    }
    std::vector<pex::Input> inputs;
    for (const std::string& path : args.inputs) inputs.push_back(pex::DescribeInput(path));
    Run run(std::move(inputs), std::move(destination), time);
    return run.CompileAll() ? 0 : kCompileFailed;
}
