#pragma once
// What the check-up takes as given about the game, its script extender and
// the game's settings: file names players see in every install guide, and the
// settings the game reads. Each is a choice made once, here; README-players
// lists them.

#include <array>
#include <cstdint>

namespace doctor {

// The game: the original 32-bit edition at its last update, the one runtime
// the plugin accepts (its version word 09200000 as the extender reports it).
inline constexpr wchar_t kGameExe[] = L"TESV.exe";
inline constexpr std::array<std::uint16_t, 4> kGameVersion{1, 9, 32, 0};
inline constexpr char kGameVersionText[] = "1.9.32.0";
inline constexpr char kRuntimeWord[] = "09200000";
// Found instead of kGameExe, it tells the folder is the Special Edition's.
inline constexpr wchar_t kSpecialEditionExe[] = L"SkyrimSE.exe";

// The script extender's build for 1.9.32, in the game folder: its loader,
// its runtime library and the loader Steam copies of the game need.
inline constexpr const wchar_t* kExtenderFiles[] = {L"skse_loader.exe", L"skse_1_9_32.dll", L"skse_steam_loader.dll"};
inline constexpr wchar_t kExtenderRuntimePattern[] = L"skse_1_*.dll";  // one per game version
inline constexpr wchar_t kSpecialEditionExtender[] = L"skse64_loader.exe";

// The plugin's files, relative to the game folder.
inline constexpr wchar_t kPluginDll[] = L"Data\\SKSE\\Plugins\\VelkoToolsPluginScript.dll";
inline constexpr wchar_t kPluginScript[] = L"Data\\Scripts\\VelkoToolsPluginScript.pex";
inline constexpr wchar_t kPluginScriptSource[] = L"Data\\Scripts\\Source\\VelkoToolsPluginScript.psc";
inline constexpr wchar_t kPluginLog[] = L"VelkoToolsPluginScript.log";

// The game's folder in the user's documents, its settings file, the section
// and keys of script logging, and the newest script log (the game keeps
// Papyrus.0.log to .3.log, 0 the newest).
inline constexpr wchar_t kSettingsFolder[] = L"My Games\\Skyrim";
inline constexpr wchar_t kSettingsFile[] = L"Skyrim.ini";
inline constexpr char kScriptSection[] = "Papyrus";
inline constexpr char kLoggingKey[] = "bEnableLogging";       // the script log is written at all
inline constexpr char kTraceKey[] = "bEnableTrace";           // scripts' Debug.Trace lines go into it
inline constexpr char kDebugInfoKey[] = "bLoadDebugInformation";  // errors name source lines
inline constexpr wchar_t kScriptLog[] = L"Logs\\Script\\Papyrus.0.log";

}  // namespace doctor
