// Runs the built velko-pex on a script written into a fresh folder, the way
// a build or a mod author runs it, and collects its exit code and messages.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifndef VELKO_PEX_TOOL
#error "the build names the compiler under test"
#endif

namespace papyrus_test {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "velko-pex-test.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

inline void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

struct ToolRun {
    int exitCode = -1;
    std::string messages;  // what the compiler wrote to its error output (RunTool: all of its output)
};

inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Compiles input into output; epoch is SOURCE_DATE_EPOCH's value, or empty
// to leave it unset.
// More arguments (import folders, a flags file) go in extra.
inline ToolRun Compile(const fs::path& input, const fs::path& output, const std::string& epoch = "",
                       const std::vector<std::string>& extra = {}) {
    const fs::path messages = input.parent_path() / "messages.txt";
    std::string command = (epoch.empty() ? "env -u SOURCE_DATE_EPOCH " : "env SOURCE_DATE_EPOCH=" + Quoted(epoch) + " ") +
                          Quoted(VELKO_PEX_TOOL) + " " + Quoted(input.string()) + " -o " + Quoted(output.string());
    for (const std::string& arg : extra) command += " " + Quoted(arg);
    command += " 2>" + Quoted(messages.string());
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(messages);
    std::ostringstream text;
    text << in.rdbuf();
    run.messages = text.str();
    return run;
}

// Runs the compiler with args in folder, SOURCE_DATE_EPOCH unset, and
// collects its exit code and all it printed (in a file outside folder).
inline ToolRun RunTool(const fs::path& folder, const std::vector<std::string>& args, const fs::path& messages) {
    std::string command = "cd " + Quoted(folder.string()) + " && exec env -u SOURCE_DATE_EPOCH " + Quoted(VELKO_PEX_TOOL);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    command += " >" + Quoted(messages.string()) + " 2>&1";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(messages);
    std::ostringstream text;
    text << in.rdbuf();
    run.messages = text.str();
    return run;
}

}  // namespace papyrus_test
