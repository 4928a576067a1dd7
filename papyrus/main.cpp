// velko-pex: compiles a script whose functions are all native into the
// game's .pex file. Usage: velko-pex In.psc -o Out.pex
//
// The output is written to a temporary file beside it and renamed into place
// only when complete; on any error no output file is left, not even an older
// one, so that a build never ships a .pex of an earlier source.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "parser.h"
#include "pex_writer.h"

namespace {

namespace fs = std::filesystem;

// The compilation time when SOURCE_DATE_EPOCH is not set: 2026-12-18 00:00
// UTC, the release of version 1. Never the clock, so that every build of a
// source gives the same bytes.
constexpr std::uint64_t kDefaultTime = 1797552000;

constexpr int kCompileFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: velko-pex <In.psc> -o <Out.pex>\n"
    "Compiles a script whose functions are all native (global or not) into the\n"
    "game's compiled script file. The compilation time stored is SOURCE_DATE_EPOCH\n"
    "when set, else a fixed time, so the same source always gives the same bytes.\n";

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

// Writes the whole file under a temporary name in the same folder, then
// renames it over the output, so a reader never sees half a file.
bool WriteAtomically(const fs::path& out, const std::vector<std::uint8_t>& bytes, std::string& error) {
    fs::path temp = out;
    temp += ".partial";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (file) file.close();
        if (!file) {
            error = "cannot write " + temp.string() + ": " + std::strerror(errno);
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, out, ec);
    if (ec) {
        error = "cannot rename " + temp.string() + " to " + out.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

void RemoveStale(const fs::path& out) {
    std::error_code ignored;
    fs::remove(out, ignored);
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

}  // namespace

int main(int argc, char** argv) {
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsageText;
            return 0;
        }
        if (arg == "-o" && i + 1 < argc && output.empty()) output = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && input.empty()) input = arg;
        else {
            std::cerr << "velko-pex: unexpected argument '" << arg << "'\n" << kUsageText;
            return kUsage;
        }
    }
    if (input.empty() || output.empty()) {
        std::cerr << kUsageText;
        return kUsage;
    }
    const fs::path out(output);

    std::uint64_t time = 0;
    if (!CompileTime(time)) {
        std::cerr << "velko-pex: SOURCE_DATE_EPOCH must be a number of seconds since 1970\n";
        RemoveStale(out);
        return kUsage;
    }
    std::string source;
    if (!ReadFile(input, source)) {
        std::cerr << input << ": cannot read: " << std::strerror(errno) << "\n";
        RemoveStale(out);
        return kCompileFailed;
    }
    try {
        const pex::Script script = pex::ParseScript(source);
        pex::WriteOptions options;
        options.sourceName = fs::path(input).filename().string();
        options.time = time;
        const std::vector<std::uint8_t> bytes = pex::WritePex(script, options);
        std::string error;
        if (!WriteAtomically(out, bytes, error)) {
            std::cerr << "velko-pex: " << error << "\n";
            RemoveStale(out);
            return kCompileFailed;
        }
    } catch (const pex::CompileError& e) {
        std::cerr << input << ":" << e.at().line << ":" << e.at().column << ": error: " << e.what() << "\n";
        RemoveStale(out);
        return kCompileFailed;
    }
    return 0;
}
