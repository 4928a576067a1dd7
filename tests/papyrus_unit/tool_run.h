// Runs the built velko-pex on a script written into a fresh folder, the way
// a build or a mod author runs it, and collects its exit code and messages.
// On Windows (under wine) velko-pex.exe is started with a wide command line,
// so that any name reaches it, and its line ends are read as plain ones.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#ifndef VELKO_PEX_TOOL
#error "the build names the compiler under test"
#endif

namespace papyrus_test {

namespace fs = std::filesystem;

// The path a UTF-8 text names, on both systems.
inline fs::path U8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// A path as UTF-8 text with / between its parts.
inline std::string Utf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// A folder of its own for each test, removed afterwards.
class TempDir {
public:
#ifdef _WIN32
    TempDir() {
        static unsigned count = 0;
        do path_ = fs::temp_directory_path() / ("velko-pex-test." + std::to_string(GetCurrentProcessId()) + "." +
                                                std::to_string(++count));
        while (!fs::create_directory(path_));
    }
    ~TempDir() {
        // A read-only file cannot be removed on Windows until it is made writable.
        std::error_code ignored;
        for (fs::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end; it.increment(ignored))
            SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(path_, ignored);
    }
#else
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "velko-pex-test.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
#endif
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The text as UTF-16 with its byte order mark, little- or big-endian; units
// at or above 0xD800 are written as they are (surrogates included).
inline std::string Utf16(const std::u16string& text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        out += little ? low : high;
        out += little ? high : low;
    }
    return out;
}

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
    // What the compiler wrote to its error output (RunTool, and on Windows
    // Compile too: all of its output).
    std::string messages;
};

inline ToolRun Collected(int exitCode, const fs::path& messages) {
    ToolRun run;
    run.exitCode = exitCode;
    std::ifstream in(messages, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.messages = text.str();
#ifdef _WIN32
    for (std::size_t at = 0; (at = run.messages.find("\r\n", at)) != std::string::npos;) run.messages.erase(at, 1);
#endif
    return run;
}

#ifdef _WIN32

inline std::wstring Wide(const std::string& utf8) { return U8(utf8).wstring(); }

// One argument as the C runtime's parse of a command line reads it back.
inline std::wstring QuotedArgument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

// velko-pex.exe, built beside the test program.
inline fs::path Tool() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, length)).parent_path() / VELKO_PEX_TOOL;
}

// Runs velko-pex with args in folder (the test's own when empty), its
// output and error output into messages; SOURCE_DATE_EPOCH is epoch, or
// unset when epoch is empty.
inline ToolRun RunInFolder(const fs::path& folder, const std::vector<std::string>& args, const fs::path& messages,
                           const std::string& epoch) {
    std::wstring line = QuotedArgument(Tool().wstring());
    for (const std::string& arg : args) line += L" " + QuotedArgument(Wide(arg));
    SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", epoch.empty() ? nullptr : Wide(epoch).c_str());
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE out = CreateFileW(messages.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return {};
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = out;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &start, &process);
    CloseHandle(out);
    SetEnvironmentVariableW(L"SOURCE_DATE_EPOCH", nullptr);
    if (!started) return {};
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return Collected(code > 255 ? -1 : static_cast<int>(code), messages);
}

// Compiles input into output; epoch is SOURCE_DATE_EPOCH's value, or empty
// to leave it unset.
// More arguments (import folders, a flags file) go in extra.
inline ToolRun Compile(const fs::path& input, const fs::path& output, const std::string& epoch = "",
                       const std::vector<std::string>& extra = {}) {
    auto text = [](const fs::path& path) {
        const std::u8string native = path.u8string();
        return std::string(native.begin(), native.end());
    };
    std::vector<std::string> args{text(input), "-o", text(output)};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunInFolder({}, args, input.parent_path() / "messages.txt", epoch);
}

// Runs the compiler with args in folder, SOURCE_DATE_EPOCH unset, and
// collects its exit code and all it printed (in a file outside folder).
inline ToolRun RunTool(const fs::path& folder, const std::vector<std::string>& args, const fs::path& messages) {
    return RunInFolder(folder, args, messages, "");
}

#else

inline std::string Quoted(const std::string& s) { return "'" + s + "'"; }

inline int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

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
    return Collected(ExitCode(status), messages);
}

// Runs the compiler with args in folder, SOURCE_DATE_EPOCH unset, and
// collects its exit code and all it printed (in a file outside folder).
inline ToolRun RunTool(const fs::path& folder, const std::vector<std::string>& args, const fs::path& messages) {
    std::string command = "cd " + Quoted(folder.string()) + " && exec env -u SOURCE_DATE_EPOCH " + Quoted(VELKO_PEX_TOOL);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    command += " >" + Quoted(messages.string()) + " 2>&1";
    return Collected(ExitCode(std::system(command.c_str())), messages);
}

#endif

}  // namespace papyrus_test
