// velko-doctor: checks that VelkoToolsPluginScript is installed as the game
// needs it and says why it did not load. It only reads.
//
//   velko-doctor [--json] [--documents <folder>] [<game folder>]
//
// Exit status: 0 nothing is wrong, 1 something is (or the game folder was not
// found), 2 a bad command line.
#include <windows.h>

#include <string>
#include <vector>

#include "doctor/checks.h"
#include "doctor/facts.h"
#include "doctor/files.h"
#include "doctor/report.h"
#include "plugin_version.h"

namespace {

using namespace doctor;

constexpr char kUsage[] =
    "usage: velko-doctor [--json] [--documents <folder>] [<game folder>]\n"
    "\n"
    "Checks that VelkoToolsPluginScript is installed as the game needs it: the game's version, SKSE,\n"
    "the plugin's DLL and compiled script, the plugin's log, and the game's script logging and log.\n"
    "It changes nothing. Run it from your mod manager's list of programs (so that it sees the files\n"
    "as the game does) or from the game folder.\n"
    "\n"
    "  <game folder>         the folder of TESV.exe, or a folder inside it (default: the folder\n"
    "                        velko-doctor is in, then the working folder, and the folders above them)\n"
    "  --documents <folder>  the Documents folder holding My Games\\Skyrim (default: yours)\n"
    "  --json                the findings as JSON, for tools\n"
    "  --version             the release it checks for\n"
    "\n"
    "Exit status: 0 nothing is wrong, 1 something is, 2 a bad command line.\n";

// Text to standard output: UTF-16 to a console, UTF-8 to a file or a pipe.
void Write(const std::string& utf8) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = Wide(utf8);
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
}

void WriteError(const std::string& utf8) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode)) {
        const std::wstring wide = Wide(utf8);
        WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
}

// Started on its own (double-clicked, or by a mod manager), the program has a
// console window of its own, which closes when it ends: it waits for Enter
// first, so that the player can read the findings.
void WaitIfOwnWindow() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    DWORD processes[2];
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) || !GetConsoleMode(in, &mode)) return;
    if (GetConsoleProcessList(processes, 2) != 1) return;
    Write("\nPress Enter to close this window.");
    FlushConsoleInputBuffer(in);
    wchar_t line[64];
    DWORD read = 0;
    ReadConsoleW(in, line, 64, &read, nullptr);
}

bool IsGameFolder(const std::wstring& folder) {
    return IsFile(Join(folder, kGameExe)) || IsFile(Join(folder, kSpecialEditionExe));
}

// The folder itself or the nearest folder above it that holds the game.
std::wstring GameFolderAt(std::wstring folder) {
    while (!folder.empty()) {
        if (IsGameFolder(folder)) return folder;
        folder = Parent(folder);
    }
    return L"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool json = false;
    std::wstring given;
    std::wstring documents;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--json") {
            json = true;
        } else if (arg == L"--documents") {
            if (i + 1 == argc) {
                WriteError(std::string("velko-doctor: --documents needs a folder\n\n") + kUsage);
                return 2;
            }
            documents = FullPath(argv[++i]);
        } else if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            Write(kUsage);
            return 0;
        } else if (arg == L"--version") {
            Write("velko-doctor " VELKO_PLUGIN_VERSION_TEXT "\n");
            return 0;
        } else if (arg.rfind(L"--", 0) == 0 || !given.empty()) {
            WriteError("velko-doctor: " + (arg.rfind(L"--", 0) == 0 ? "unknown option '" + Utf8(arg) + "'" : "one game folder only, not also '" + Utf8(arg) + "'") +
                       "\n\n" + kUsage);
            return 2;
        } else {
            given = FullPath(arg);
        }
    }

    Report report;
    Places places;
    if (!given.empty()) {
        places.game = GameFolderAt(given);
        report.foundFrom = "given on the command line";
    } else {
        places.game = GameFolderAt(ProgramFolder());
        report.foundFrom = "where velko-doctor is";
        if (places.game.empty()) {
            places.game = GameFolderAt(WorkingFolder());
            report.foundFrom = "the working folder";
        }
    }
    if (places.game.empty()) {
        Finding f;
        f.id = "game_folder";
        f.title = "game folder";
        f.status = Status::Problem;
        f.text = given.empty() ? "neither the folder velko-doctor is in nor the working folder is inside a game folder (one with TESV.exe)"
                               : Utf8(given) + " is not inside a game folder (one with TESV.exe)";
        f.advice = "Run velko-doctor from your mod manager's list of programs, or give it the game folder: velko-doctor \"C:\\...\\Skyrim\".";
        report.findings.push_back(f);
    } else {
        report.gameFolder = Utf8(places.game);
        if (documents.empty()) documents = DocumentsFolder();
        if (!documents.empty()) places.settings = Join(documents, kSettingsFolder);
        report.findings = RunChecks(places);
    }
    Write(json ? ReportJson(report) : ReportText(report));
    if (!json) WaitIfOwnWindow();
    return ProblemCount(report) ? 1 : 0;
}
