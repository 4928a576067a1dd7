// velko-pex: compiles scripts into the game's .pex files.
// Usage: velko-pex In.psc... [-i Folder]... [-f Flags.flg] -o Out.pex|folder
//
// Sources are compiled in parallel, each by itself; outputs are then written
// one after another in the order of the inputs.
//
// Each output is written to a temporary file beside it and renamed into
// place only when complete. When a script fails, its older compiled file is
// removed, so that a build never ships a .pex of an earlier source; nothing
// that is not a compiled script is ever removed or replaced (files.h).
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "choices.h"
#include "compile.h"
#include "files.h"

namespace {

namespace fs = std::filesystem;

// The compilation time when SOURCE_DATE_EPOCH is not set: 2026-12-18 00:00
// UTC, the release of version 1. Never the clock, so that every build of a
// source gives the same bytes.
constexpr std::uint64_t kDefaultTime = 1797552000;

// Both failure statuses are nonzero, and main relies on it: it goes on only when ParseArguments
// returns 0, so a usage error must never share that value.
constexpr int kCompileFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: velko-pex <In.psc>... [-i <folders>]... [-f <flags file>] -o <Out.pex or folder>\n"
    "       velko-pex --all <folder> [-i <folders>]... [-f <flags file>] -o <folder>\n"
    "       velko-pex --help | --version | --choices\n"
    "Compiles scripts of the 32-bit game's script language into the game's\n"
    "compiled script files.\n"
    "\n"
    "  -i folders  where the scripts a source uses (extends, imports, names as a\n"
    "              type or calls) are found as <Name>.psc; repeatable, or several\n"
    "              folders separated by ';'. Searched in order.\n"
    "  -f file     the user flags, in the editor's flags file format; without it\n"
    "              Hidden (bit 0) and Conditional (bit 1) are known.\n"
    "  --all dir   compiles every .psc file of dir (not its subfolders).\n"
    "  -j N        compiles on N threads (default: one per core).\n"
    "  --choices   lists what velko-pex chose where the editor's compiler's\n"
    "              output is not known, and where it differs.\n"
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
    "A fault is reported as <source>(<line>,<column>): <message>, every fault of\n"
    "a source, and no output is written for it.\n"
    "Sources are compiled on all cores; outputs are written in input order.\n"
    "Exit status: 0 every script compiled, 1 a script was not, 2 a usage error.\n";

// The command line as plain text, before a path is looked at. An empty output, flagsFile or
// allFolder means the option was not given, which is also how ParseArguments refuses a second one.
// Inputs and import folders may repeat and keep the order they were written in.
struct Arguments {
    std::vector<std::string> inputs;
    std::string output;
    std::vector<std::string> importFolders;
    std::string flagsFile;
    std::string allFolder;
    unsigned jobs = 0;  // 0: one per core
    bool help = false;
    bool version = false;
    bool choices = false;
};

// "a;b;c" as its folders; empty parts dropped.
void AddFolders(const std::string& list, std::vector<std::string>& folders) {
    // Cuts at each ';' in turn. "a;;b" gives "a" with start moving to 2, then an empty part that
    // is dropped with start moving to 3, then "b", where find returns npos and the loop ends.
    // After a trailing ';' start equals the size, which substr still accepts and answers with an
    // empty part.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(';', start);
        const std::string part = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) folders.push_back(part);
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

// Returns 0, or the exit status of a usage error after saying what it is.
int ParseArguments(int argc, char** argv, Arguments& args) {
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // After "--" each argument is an input, so a file whose name starts with '-' can be given.
        // An empty argument counts as an input too, while a lone "-" matches no option and ends in
        // the usage error.
        if (optionsEnd || arg.empty() || arg[0] != '-') {
            args.inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-h" || arg == "--help") {
            args.help = true;
        } else if (arg == "--version") {
            // The conditions on the value belong to the match itself: a missing or empty value, or
            // a second -o, fails this test and falls through to the last branch, which reports the
            // option as unexpected. The -i, -f, --all and -j branches work the same way.
            args.version = true;
        } else if (arg == "-o" && i + 1 < argc && args.output.empty() && argv[i + 1][0] != '\0') {
            args.output = argv[++i];
        } else if (arg == "--choices") {
            args.choices = true;
        } else if ((arg == "-i" || arg == "--import") && i + 1 < argc && argv[i + 1][0] != '\0') {
            AddFolders(argv[++i], args.importFolders);
        } else if (arg.rfind("-i=", 0) == 0 || arg.rfind("-import=", 0) == 0) {
            AddFolders(arg.substr(arg.find('=') + 1), args.importFolders);
        } else if ((arg == "-f" || arg == "--flags") && i + 1 < argc && args.flagsFile.empty() && argv[i + 1][0] != '\0') {
            args.flagsFile = argv[++i];
        } else if (arg == "--all" && i + 1 < argc && args.allFolder.empty() && argv[i + 1][0] != '\0') {
            // At most three characters, each a digit, so atoi gets a valid number from 0 to 999
            // and cannot overflow. "-j 0" gives the same as no -j, and "-j 1000" or "-j 4x" is
            // refused as an unexpected argument.
            args.allFolder = argv[++i];
        } else if (arg == "-j" && i + 1 < argc && std::strlen(argv[i + 1]) <= 3 &&
                   std::strspn(argv[i + 1], "0123456789") == std::strlen(argv[i + 1]) && argv[i + 1][0] != '\0') {
            args.jobs = static_cast<unsigned>(std::atoi(argv[++i]));
        } else {
            std::cerr << "velko-pex: unexpected argument '" << arg << "'\n" << kUsageText;
            return kUsage;
        }
    }
    // These three need neither an input nor -o, so the check below must not see them. A bad
    // argument anywhere on the line has already been refused by now, even next to --help.
    if (args.help || args.version || args.choices) return 0;
    if ((args.inputs.empty() && args.allFolder.empty()) || args.output.empty()) {
        std::cerr << kUsageText;
        return kUsage;
    }
    return 0;
}

// Gives the time to store, or false when the variable is set but is not a plain decimal number;
// main turns that into a usage error. A variable set to nothing counts as a bad value, not as an
// unset one.
bool CompileTime(std::uint64_t& time) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch) {
        time = kDefaultTime;
        return true;
    }
    // Nineteen digits are the most that always fit: the largest such number, 9999999999999999999,
    // is below the 64-bit limit of 18446744073709551615, so the sum below cannot wrap. A sign or a
    // space fails the digit test.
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
    // Settled once in main, before the run: true only when the path is already a folder. A path
    // that does not exist yet is therefore taken as the file to write.
    bool folder = false;
};

// One run over its inputs: the outputs written so far, so that two scripts
// of one name do not overwrite each other.
class Run {
public:
    // Takes over the inputs and the destination but keeps only a reference to the settings, which
    // must outlive the Run. The settings in turn point to the library and the user flags, all
    // locals of main.
    Run(std::vector<pex::Input> inputs, Destination destination, const pex::CompileSettings& settings, unsigned jobs)
        : inputs_(std::move(inputs)), destination_(std::move(destination)), settings_(settings), jobs_(jobs) {}

    // Compiles every input; true when each one was.
    bool CompileAll() {
        // All compiling ends before the first output is placed or written. The loop below then
        // runs on this thread alone, so messages and files come in input order whichever thread
        // finished first.
        CompileInParallel();
        bool all = true;
        std::size_t failed = 0;
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            const bool ok = CompileOne(inputs_[i], results_[i]);
            failed += ok ? 0 : 1;
            all = ok && all;
        }
        if (inputs_.size() > 1)
            std::cerr << "velko-pex: " << inputs_.size() - failed << " of " << inputs_.size() << " scripts compiled, "
                      << failed << " failed\n";
        return all;
    }

private:
    // What compiling one input gave: its faults, or the compiled bytes.
    struct Result {
        // False until the source was read; then readError says why and compiled holds nothing of
        // use, so CompileOne tests this first.
        bool read = false;
        std::string readError;
        pex::CompileResult compiled;
    };

    // Fills results_ with one entry per input, at the same index. The vector gets its full size
    // before a thread starts and is not resized after, so each thread can write its own entry
    // without a lock.
    void CompileInParallel() {
        results_.assign(inputs_.size(), Result{});
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            // The increment is atomic, so each index goes to one thread only. A thread ends when
            // the index it draws is past the last input; next may then end up larger than the
            // number of inputs, which does no harm.
            for (std::size_t i; (i = next++) < inputs_.size();) {
                Result& r = results_[i];
                std::string source;
                r.read = pex::ReadSource(inputs_[i].path, source, r.readError);
                if (r.read) r.compiled = pex::Compile(source, pex::PathOf(inputs_[i].path).filename().string(), settings_);
            }
        };
        // hardware_concurrency may return 0 when the count is not known, hence the 1. The calling
        // thread works as well: 3 inputs on 8 cores start 2 threads, and a single input starts
        // none.
        const std::size_t cores = jobs_ ? jobs_ : std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (std::size_t t = 1; t < std::min(cores, inputs_.size()); ++t) threads.emplace_back(work);
        work();
        for (std::thread& t : threads) t.join();
    }

    // Turns one result into an output file or into messages; true only when the file was written.
    // The order matters: what a failure may remove depends on whether the target is known by then.
    bool CompileOne(const pex::Input& in, Result& result) {
        fs::path target;
        std::string error;
        // A single output file is placed before the result is looked at, so that a failed read or
        // compile knows which older file to remove. If the placing itself is refused, nothing is
        // removed.
        if (!destination_.folder && !pex::PlaceOutput(destination_.path, inputs_, target, error))
            return Fail(in, error);
        if (!result.read) return FailAndRemoveStale(in, target, result.readError);
        pex::CompileResult& compiled = result.compiled;
        if (!compiled.ok()) {
            for (const pex::Diagnostic& d : compiled.diagnostics)
                std::cerr << in.path << "(" << d.at.line << "," << d.at.column << "): " << d.message << "\n";
            RemoveStale(in, target);
            return false;
        }
        // In a folder the file takes the script's own name, which is known only after a compile
        // without faults. Until this call target stays empty, and RemoveStale looks in the folder
        // instead.
        if (destination_.folder &&
            !pex::PlaceOutput(destination_.path / (compiled.scriptName + ".pex"), inputs_, target, error))
            return Fail(in, error);
        // Compares the file behind the target with those already written in this run by identity,
        // not by path text, so two spellings that lead to one file are caught. The first script's
        // output stays and the later one fails.
        if (const std::optional<pex::FileId> id = pex::IdentityOf(target)) {
            for (const auto& [writtenId, from] : written_)
                if (writtenId == *id)
                    return Fail(in, "will not write '" + target.string() + "': it was written from '" + from +
                                        "' in this run, and two scripts cannot share one name");
        }
        if (!pex::WriteOutput(target, compiled.bytes, error)) return FailAndRemoveStale(in, target, error);
        // The identity is taken again after the write, because the finished file was renamed into
        // place and need not be the one that stood there before.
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
        // With one output file the target is known whenever this is called, as CompileOne returns
        // earlier if it cannot be placed. An empty target thus means a folder, where several
        // entries can match when their names differ in letter case only.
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
    const pex::CompileSettings& settings_;
    unsigned jobs_;
    std::vector<Result> results_;
    // The identity of each file written, with the input it came from for the message about a
    // shared name.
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
    if (args.choices) {
        for (const pex::Choice& c : pex::kChoices) std::cout << c.topic << ": " << c.choice << "\n";
        return 0;
    }
    std::uint64_t time = 0;
    if (!CompileTime(time)) {
        std::cerr << "velko-pex: SOURCE_DATE_EPOCH must be a number of seconds since 1970\n";
        return kUsage;
    }
    if (!args.allFolder.empty()) {
        if (!pex::IsFolder(pex::PathOf(args.allFolder))) {
            std::cerr << "velko-pex: --all names '" << args.allFolder << "', which is not a folder\n";
            return kUsage;
        }
        // A folder is listed in no fixed order, so the names are collected apart and sorted, which
        // gives the same order of outputs and messages on each run. They go after the inputs named
        // on the command line.
        std::vector<std::string> found;
        std::error_code ec;
        for (fs::directory_iterator it(pex::PathOf(args.allFolder), ec), end; !ec && it != end; it.increment(ec)) {
            std::string ext = it->path().extension().string();
            for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (ext != ".psc") continue;
            const std::u8string name = it->path().u8string();  // UTF-8, as PathOf reads it back
            found.emplace_back(name.begin(), name.end());
        }
        std::sort(found.begin(), found.end());
        args.inputs.insert(args.inputs.end(), found.begin(), found.end());
        // Tests the joined list, so a folder without scripts is no fault when the command line
        // names a source as well.
        if (args.inputs.empty()) {
            std::cerr << "velko-pex: no .psc file in '" << args.allFolder << "'\n";
            return kCompileFailed;
        }
    }
    std::vector<fs::path> importFolders;
    for (const std::string& folder : args.importFolders) {
        if (!pex::IsFolder(pex::PathOf(folder))) {
            std::cerr << "velko-pex: the import folder '" << folder << "' does not exist or is not a folder\n";
            return kUsage;
        }
        importFolders.push_back(pex::PathOf(folder));
    }
    std::vector<pex::UserFlagDef> userFlags;
    if (!args.flagsFile.empty()) {
        std::string error;
        if (!pex::ReadFlagsFile(pex::PathOf(args.flagsFile), userFlags, error)) {
            std::cerr << error << "\n";
            return kUsage;
        }
    }
    pex::Library library(std::move(importFolders));
    pex::CompileSettings settings;
    settings.library = &library;
    // A null pointer says that no flags file was given, which differs from a file that defines no
    // flags: that one passes a pointer to an empty list.
    settings.userFlags = args.flagsFile.empty() ? nullptr : &userFlags;
    settings.time = time;
    Destination destination{pex::PathOf(args.output), pex::IsFolder(pex::PathOf(args.output))};
    if (args.inputs.size() > 1 && !destination.folder) {
        std::cerr << "velko-pex: with several inputs, -o must name an existing folder, and '" << args.output
                  << "' is not one\n";
        return kUsage;
    }
    std::vector<pex::Input> inputs;
    for (const std::string& path : args.inputs) inputs.push_back(pex::DescribeInput(path));
    Run run(std::move(inputs), std::move(destination), settings, args.jobs);
    return run.CompileAll() ? 0 : kCompileFailed;
}
