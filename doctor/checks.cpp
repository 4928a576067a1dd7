// Each check reads its files and says what it found in player words.
#include "doctor/checks.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "doctor/facts.h"
#include "doctor/files.h"
#include "doctor/logs.h"
#include "doctor/pe_file.h"
#include "doctor/script_declarations.h"
#include "doctor/settings.h"
#include "plugin/identity.h"
#include "plugin_version.h"
#include "release_facts.h"  // generated: the function table's names, the release's script source

namespace doctor {

namespace {

// The release number fills the first of four fields and the rest are zero. CheckDll compares whole
// arrays, so all four fields of the DLL must match.
constexpr std::array<std::uint16_t, 4> kPluginFileVersion{VELKO_PLUGIN_VERSION, 0, 0, 0};
// More than a script of this plugin or the plugin's own log can be.
constexpr std::uint64_t kLargestScript = 16u << 20;
// Only this much of the plugin's log is read, whatever its size; CheckPluginLog tells the player
// when the file was longer.
constexpr std::size_t kPluginLogHead = 64u << 10;
// Limits how many script log lines are quoted, not how many are counted.
constexpr std::size_t kQuotedLines = 20;
// Longest quote per line, measured in the log's own bytes, before conversion to UTF-8.
constexpr std::size_t kQuoteWidth = 400;

// The shared advice wherever an installed file is missing, damaged or from another release: in
// each case the cure is to have this release's copy win.
constexpr char kReinstall[] =
    "Reinstall VelkoToolsPluginScript with your mod manager and let its files win over every other mod's "
    "(in Mod Organizer 2, put it lower in the left pane; in Vortex, make it load after the mods it conflicts with).";

// Builds a finding without quotes; the log checks append those afterwards. Advice left out stays
// empty, as it does for results that ask nothing of the player.
Finding Make(const char* id, const char* title, Status status, std::string text, std::string advice = {}) {
    Finding f;
    f.id = id;
    f.title = title;
    f.status = status;
    f.text = std::move(text);
    f.advice = std::move(advice);
    return f;
}

std::string Show(const std::wstring& relative) { return Utf8(relative); }

// Compares without regard to case, as both script names and Windows file names need. The size test
// comes first because std::equal is given no end for b, and the cast is needed because tolower is
// undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Joins names for a sentence: "a" and "b" become "a, b", and an empty list gives an empty string.
std::string List(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out;
}

// The whole file when it is at most `limit` bytes; a problem in words otherwise.
bool ReadSmallFile(const std::wstring& path, std::uint64_t limit, std::vector<std::uint8_t>* bytes, std::string* why) {
    InputFile file;
    if (!file.Open(path, why)) return false;
    // The size is tested before reading, so an oversized file is refused without being loaded into
    // memory.
    if (file.Size() > limit) {
        *why = "it is " + std::to_string(file.Size()) + " bytes, far larger than it can be";
        return false;
    }
    *bytes = file.Read(0, static_cast<std::size_t>(file.Size()));
    // A read that comes up short counts as a failure, so callers never judge a truncated file as
    // if it were whole. A file of 0 bytes passes with empty bytes; a caller that cares must test
    // for that.
    if (bytes->size() != file.Size()) {
        *why = "it could not be read to its end";
        return false;
    }
    return true;
}

// Goes from presence to readability, word size and version, and returns at the first thing wrong,
// so the player gets one cause with its own advice. Only an exact version match reaches the end.
Finding CheckGame(const Places& places) {
    const char* id = "game";
    const char* title = "game";
    const std::wstring exe = Join(places.game, kGameExe);
    if (!IsFile(exe)) {
        // Looked at only when TESV.exe is absent, so a folder holding both programs is judged by
        // TESV.exe.
        if (IsFile(Join(places.game, kSpecialEditionExe)))
            return Make(id, title, Status::Problem,
                        "this folder holds SkyrimSE.exe: it is Skyrim Special Edition, not the original 32-bit Skyrim",
                        "This plugin works only in the original 32-bit Skyrim (2011) at version 1.9.32.0. For Special or "
                        "Anniversary Edition you need a plugin built for it.");
        return Make(id, title, Status::Problem, "TESV.exe is not in the game folder",
                    "Run velko-doctor from the game's folder or from your mod manager, or give it the game folder: "
                    "velko-doctor \"C:\\...\\Skyrim\".");
    }
    InputFile file;
    std::string why;
    // The file exists but its contents stay unknown, hence CannotTell and not Problem.
    if (!file.Open(exe, &why)) return Make(id, title, Status::CannotTell, "TESV.exe cannot be read: " + why, "Close programs that lock it and run velko-doctor again.");
    const PeFacts pe = ReadPe(file);
    if (!pe.readable)
        return Make(id, title, Status::Problem, "TESV.exe cannot be read as a program: " + pe.problem,
                    "Let Steam verify the game's files (Library, right-click Skyrim, Properties, Local Files, Verify).");
    if (!pe.is32Bit)
        return Make(id, title, Status::Problem, "TESV.exe is not the 32-bit game", "This plugin works only in the original 32-bit Skyrim at version 1.9.32.0.");
    // Without a version number the program may still be the right one, so this too is CannotTell.
    if (!pe.hasVersion)
        return Make(id, title, Status::CannotTell, "TESV.exe carries no version number",
                    "Let Steam verify the game's files; a modified TESV.exe cannot be checked.");
    const std::string version = VersionText(pe.fileVersion);
    // All four numbers must match; a newer version is a problem just as an older one is.
    if (pe.fileVersion != kGameVersion)
        return Make(id, title, Status::Problem,
                    "TESV.exe is version " + version + "; the plugin works only with " + kGameVersionText,
                    "Update the game to 1.9.32.0, the last update of the original Skyrim (Steam updates it when "
                    "you let it), and use the SKSE build for 1.9.32. The plugin refuses every other version.");
    return Make(id, title, Status::Ok, "TESV.exe is version " + version + ", the one the plugin works with");
}

// The result depends on the required files alone. Runtimes for other game versions and SKSE64 are
// looked for only once something is missing, to explain what was probably installed instead.
Finding CheckExtender(const Places& places) {
    const char* id = "extender";
    const char* title = "script extender";
    std::vector<std::string> missing, present;
    // The conditional picks one of the two vectors itself, so each name lands in exactly one list,
    // in the order of kExtenderFiles.
    for (const wchar_t* name : kExtenderFiles) (IsFile(Join(places.game, name)) ? present : missing).push_back(Utf8(name));
    if (missing.empty()) return Make(id, title, Status::Ok, List(present) + " are there (SKSE for 1.9.32)");
    std::string text = List(missing) + (missing.size() == 1 ? " is" : " are") + " not in the game folder";
    std::vector<std::string> others;
    // The pattern can also match the right runtime, which is left out here so that it is not
    // reported as made for another version.
    for (const std::wstring& name : FilesMatching(places.game, kExtenderRuntimePattern))
        if (!SameName(Utf8(name), "skse_1_9_32.dll")) others.push_back(Utf8(name));
    // Sorted so that the text does not depend on the order in which the folder is listed.
    std::sort(others.begin(), others.end());
    if (!others.empty()) text += "; " + List(others) + (others.size() == 1 ? " is" : " are") + " SKSE for another game version";
    if (IsFile(Join(places.game, kSpecialEditionExtender))) text += "; skse64_loader.exe is SKSE64, for Special Edition";
    return Make(id, title, Status::Problem, text,
                "Install SKSE for game version 1.9.32 (from skse.silverlock.org): copy skse_loader.exe, "
                "skse_1_9_32.dll and skse_steam_loader.dll into the game folder, beside TESV.exe, and start the "
                "game with skse_loader.exe (or your mod manager's SKSE entry).");
}

// Tests run from general to specific: a later one relies on the earlier ones having passed, and
// the version is compared only for a 32-bit DLL that carries one.
Finding CheckDll(const Places& places) {
    const char* id = "dll";
    const char* title = "plugin DLL";
    const std::string shown = Show(kPluginDll);
    const std::wstring path = Join(places.game, kPluginDll);
    if (!IsFile(path))
        return Make(id, title, Status::Problem, shown + " is missing",
                    "Install VelkoToolsPluginScript with your mod manager and make sure it is enabled; run velko-doctor "
                    "from the mod manager so that it sees the game's files as the game does.");
    InputFile file;
    std::string why;
    if (!file.Open(path, &why)) return Make(id, title, Status::CannotTell, shown + " cannot be read: " + why, "Close programs that lock it and run velko-doctor again.");
    const PeFacts pe = ReadPe(file);
    if (!pe.readable) return Make(id, title, Status::Problem, shown + " is not a DLL the game can load: " + pe.problem, kReinstall);
    // Comes before the general test for a 32-bit DLL, which would catch this case too but give
    // only the reinstall advice, and reinstalling the same 64-bit release would not help.
    if (pe.is64Bit)
        return Make(id, title, Status::Problem, shown + " is a 64-bit DLL, made for Skyrim Special Edition (SKSE64)",
                    "The original Skyrim is a 32-bit game and cannot load it. Install the release of "
                    "VelkoToolsPluginScript for the original Skyrim and remove the 64-bit one.");
    // Also catches a 32-bit program that is not a DLL.
    if (!pe.is32Bit || !pe.isDll)
        return Make(id, title, Status::Problem, shown + " is not a 32-bit DLL", kReinstall);
    if (!pe.hasVersion)
        return Make(id, title, Status::Problem, shown + " carries no version number: it is not a release of this plugin", kReinstall);
    const std::string version = VersionText(pe.fileVersion);
    if (pe.fileVersion != kPluginFileVersion) {
        const bool older = pe.fileVersion < kPluginFileVersion;
        return Make(id, title, Status::Problem,
                    shown + " is version " + version + ", " + (older ? "older" : "newer") + " than this check-up's release (" +
                        VersionText(kPluginFileVersion) + ")" + (older ? ": probably installed by another mod over this one" : ""),
                    older ? std::string(kReinstall) : "Use the velko-doctor of the release that DLL comes from, or reinstall this release.");
    }
    return Make(id, title, Status::Ok, shown + " is a 32-bit DLL, version " + version + ", this release's");
}

// Compares three sources: what the installed script declares, what this release's script declares,
// and the names the DLL registers. One pass looks up each registered name in the script, a second
// looks up each script function among the registered names; the script is fine only when neither
// pass collects anything.
Finding CheckScript(const Places& places) {
    const char* id = "script";
    const char* title = "compiled script";
    const std::string shown = Show(kPluginScript);
    const std::wstring path = Join(places.game, kPluginScript);
    if (!IsFile(path))
        return Make(id, title, Status::Problem, shown + " is missing: scripts cannot call the plugin's functions without it", kReinstall);
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadSmallFile(path, kLargestScript, &bytes, &why)) return Make(id, title, Status::Problem, shown + " cannot be read: " + why, kReinstall);
    // Caught ahead of the parser so that the player reads about a failed copy and not about a
    // malformed script.
    if (bytes.empty()) return Make(id, title, Status::Problem, shown + " is empty (0 bytes): a copy or download that failed", kReinstall);
    ScriptDeclarations script;
    if (!ReadScriptDeclarations(bytes, &script, &why))
        return Make(id, title, Status::Problem, shown + " is not a compiled script the game can read: " + why, kReinstall);
    // A well-formed script can still be another one under this file name. Comparing its functions
    // would then only produce a long, misleading list of differences.
    if (!SameName(script.scriptName, kPluginName))
        return Make(id, title, Status::Problem,
                    shown + " is the script " + (script.scriptName.empty() ? std::string("of no name") : script.scriptName) +
                        ", not VelkoToolsPluginScript: another mod's file under this plugin's name",
                    kReinstall);
    // Kept in a local because find returns pointers into its function list, which must outlive the
    // loop below.
    const ScriptDeclarations release = ReleaseDeclarations();
    // Looks only at functions outside any named state and answers null when there is none. The
    // pointer stays valid as long as the declarations passed in are unchanged.
    const auto find = [](const ScriptDeclarations& in, const char* name) {
        const auto found = std::find_if(in.functions.begin(), in.functions.end(),
                                        [&](const DeclaredFunction& f) { return f.state.empty() && SameName(f.name, name); });
        return found == in.functions.end() ? nullptr : &*found;
    };
    // Compares the return type and the parameter types in order; parameter names play no part. The
    // counts are compared first so that std::equal stays within b's list.
    const auto sameTypes = [](const DeclaredFunction& a, const DeclaredFunction& b) {
        return SameName(a.returnType, b.returnType) && a.paramTypes.size() == b.paramTypes.size() &&
               std::equal(a.paramTypes.begin(), a.paramTypes.end(), b.paramTypes.begin(),
                          [](const std::string& x, const std::string& y) { return SameName(x, y); });
    };
    std::vector<std::string> missing, extra, notGlobalNative, otherTypes;
    for (const char* name : kRegisteredFunctions) {
        const DeclaredFunction* found = find(script, name);
        const DeclaredFunction* expected = find(release, name);
        // The chain puts a name in at most one list: a missing function has no flags to test, and
        // one that is not global native is not reported for its types as well. If the release's
        // script lacks the name, the types are not compared.
        if (!found) missing.push_back(name);
        else if (!found->global || !found->native) notGlobalNative.push_back(found->name);
        else if (expected && !sameTypes(*found, *expected)) otherTypes.push_back(found->name);
    }
    for (const DeclaredFunction& f : script.functions) {
        const bool registered = std::any_of(std::begin(kRegisteredFunctions), std::end(kRegisteredFunctions),
                                            [&](const char* name) { return SameName(f.name, name); });
        // A function inside a named state counts as extra even under a registered name, because
        // find does not see it. If Foo exists only in state Busy, the report lists Foo as missing
        // and Busy.Foo as extra.
        if (!registered || !f.state.empty()) extra.push_back(f.state.empty() ? f.name : f.state + "." + f.name);
    }
    const std::size_t total = std::size(kRegisteredFunctions);
    if (missing.empty() && extra.empty() && notGlobalNative.empty() && otherTypes.empty())
        return Make(id, title, Status::Ok,
                    shown + " declares the " + std::to_string(total) + " functions the DLL registers, all global native, with this release's types");
    // Each clause below starts with a semicolon only if an earlier one was written. With A missing
    // and B not global native, the text reads: it lacks 1 of the DLL's functions (A); some are not
    // global native (B).
    std::string text = shown + " does not match the DLL:";
    if (!missing.empty())
        text += " it lacks " + std::to_string(missing.size()) + " of the DLL's " + std::to_string(total) + " functions (" + List(missing) + ")";
    if (!extra.empty()) text += std::string(missing.empty() ? "" : ";") + " it declares functions the DLL does not have (" + List(extra) + ")";
    if (!notGlobalNative.empty())
        text += std::string(missing.empty() && extra.empty() ? "" : ";") + " some are not global native (" + List(notGlobalNative) + ")";
    if (!otherTypes.empty())
        text += std::string(missing.empty() && extra.empty() && notGlobalNative.empty() ? "" : ";") +
                " some take or answer other types than the DLL's (" + List(otherTypes) + ")";
    // A guess at the origin, made only when the differences point one way: functions missing with
    // nothing added or retyped suggest an older copy, nothing missing but something added or
    // retyped suggests another version. Mixed signs get no guess.
    if (!missing.empty() && extra.empty() && otherTypes.empty()) text += ": an older copy, probably from another mod that ships this file";
    else if (missing.empty() && (!extra.empty() || !otherTypes.empty())) text += ": another version's copy, or another mod's";
    return Make(id, title, Status::Problem, text, kReinstall);
}

Finding CheckScriptSource(const Places& places) {
    const char* id = "script_source";
    const char* title = "script source";
    const std::string shown = Show(kPluginScriptSource);
    const std::wstring path = Join(places.game, kPluginScriptSource);
    // Absence is Ok here, unlike for the compiled script, because the game runs without the
    // source.
    if (!IsFile(path)) return Make(id, title, Status::Ok, shown + " is not installed (only mod authors need it)");
    std::vector<std::uint8_t> bytes;
    std::string why;
    // The array ends in a terminating zero that the installed file does not have, so the length
    // leaves it out.
    const std::string_view release(kReleaseScriptSource, sizeof kReleaseScriptSource - 1);
    if (!ReadSmallFile(path, kLargestScript, &bytes, &why))
        return Make(id, title, Status::Problem, shown + " cannot be read: " + why, kReinstall);
    // Compared byte for byte, so even changed line endings count as a difference.
    if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) == release)
        return Make(id, title, Status::Ok, shown + " is this release's");
    return Make(id, title, Status::Problem,
                shown + " differs from this release's: another version, probably from another mod (it matters only to "
                        "mod authors who compile scripts against it)",
                kReinstall);
}

// Reads the last recorded start of the plugin from its log. The verdict is about that start and
// not the present installation, which is why the text carries the time the log was written.
Finding CheckPluginLog(const Places& places) {
    using Outcome = PluginLogReading::Outcome;
    const char* id = "plugin_log";
    const char* title = "plugin log";
    const std::wstring path = Join(places.game, kPluginLog);
    // Stat is used in place of IsFile because the write time is needed too. A folder of that name
    // counts as a missing log.
    const auto facts = Stat(path);
    if (!facts || facts->directory)
        return Make(id, title, Status::Problem,
                    "VelkoToolsPluginScript.log is not in the game folder: SKSE has not loaded the plugin since it was installed",
                    "Start the game with skse_loader.exe (or your mod manager's SKSE entry) once, then run velko-doctor "
                    "again. If the log is still missing, SKSE is not running or the DLL is not in Data\\SKSE\\Plugins.");
    InputFile file;
    std::string why;
    if (!file.Open(path, &why)) return Make(id, title, Status::CannotTell, "VelkoToolsPluginScript.log cannot be read: " + why, "Close programs that lock it and run velko-doctor again.");
    const std::vector<std::uint8_t> head = file.Read(0, kPluginLogHead);
    const PluginLogReading log = ReadPluginLog(std::string(head.begin(), head.end()));
    const std::string when = "the log written " + LocalTimeText(facts->lastWrite) + " says ";
    std::string size;
    // A file of exactly 65536 bytes was read whole and gets no note; one byte more does.
    if (file.Size() > kPluginLogHead)
        size = " (the file is " + std::to_string(file.Size()) + " bytes, far more than the plugin writes: only its start was read)";
    Finding f;
    // There is no default, so a new outcome needs its own case here; without one the function
    // would return a finding with no id, title or text.
    switch (log.outcome) {
        case Outcome::Loaded:
            f = Make(id, title, Status::Ok, when + "the plugin loaded and handed its functions to the game" + size);
            break;
        case Outcome::LoadedUnregistered:
            f = Make(id, title, Status::Problem, when + "the plugin loaded, but SKSE took none of its script functions" + size,
                     "SKSE did not offer the plugin a way to add script functions: install the newest SKSE build for "
                     "1.9.32, with all its files.");
            break;
        case Outcome::RefusedRuntime:
            f = Make(id, title, Status::Problem,
                     when + "the plugin refused to load: the game's version was " + log.runtimeWord +
                         ", and it works only with " + kRuntimeWord + " (game version " + kGameVersionText + ")" + size,
                     "Update the game to 1.9.32.0 and use the SKSE build for 1.9.32.");
            break;
        // The editor's start has replaced whatever the log said about the game, so the result is
        // neither good nor bad.
        case Outcome::RefusedEditor:
            f = Make(id, title, Status::CannotTell,
                     when + "the Creation Kit loaded it last, where the plugin stays out on purpose" + size,
                     "Start the game once through SKSE, then run velko-doctor again to see the game's start.");
            break;
        case Outcome::QueriedOnly:
            f = Make(id, title, Status::CannotTell, when + "SKSE asked the plugin about itself, then the start stopped" + size,
                     "The game may have closed or crashed during start-up. Start it again through SKSE, then run velko-doctor again.");
            break;
        case Outcome::Empty:
            f = Make(id, title, Status::CannotTell, "VelkoToolsPluginScript.log is empty: the DLL was loaded, but SKSE never asked it to start",
                     "Start the game through SKSE, then run velko-doctor again.");
            break;
        case Outcome::Unknown:
            f = Make(id, title, Status::CannotTell, "VelkoToolsPluginScript.log does not read like this plugin's log" + size,
                     "Delete the file, start the game through SKSE, then run velko-doctor again.");
            // Shows up to three lines so that the player can see what the file really holds. Each
            // is cut before conversion, so the cut cannot split a UTF-8 sequence.
            for (std::size_t i = 0; i < log.lines.size() && i < 3; ++i) f.quotes.push_back(AnsiToUtf8(log.lines[i].substr(0, kQuoteWidth)));
            break;
    }
    return f;
}

// Carried from CheckScriptLogging to CheckScriptLog. It has three states: settings not read, read
// with logging off, and read with logging on; on is set only after known.
struct Logging {
    bool known = false;  // the settings file was read
    bool on = false;
};

constexpr char kTurnOn[] =
    "To let the game write its script log, add these lines to Skyrim.ini in Documents\\My Games\\Skyrim (or edit "
    "them where they are; with Mod Organizer 2, use its INI editor): [Papyrus] bEnableLogging=1 bEnableTrace=1 "
    "bLoadDebugInformation=1, each key on its own line under the section.";

// Returns early with logging untouched while the settings cannot be read, so the next check does
// not take unknown for off. Logging that is off is CannotTell and not Problem: the plugin works
// without it, but the script log then proves nothing.
Finding CheckScriptLogging(const Places& places, Logging* logging) {
    const char* id = "script_logging";
    const char* title = "script logging";
    if (places.settings.empty())
        return Make(id, title, Status::CannotTell, "Windows names no Documents folder for this user, so Skyrim.ini cannot be found",
                    "Give the Documents folder with --documents \"C:\\Users\\...\\Documents\".");
    const std::wstring path = Join(places.settings, kSettingsFile);
    const std::string shown = Utf8(path);
    if (!IsFile(path))
        return Make(id, title, Status::CannotTell, shown + " is not there",
                    "Start the game's launcher once so that it writes the game's settings, then run velko-doctor again.");
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!ReadSmallFile(path, kLargestScript, &bytes, &why))
        return Make(id, title, Status::CannotTell, shown + " cannot be read: " + why, "Close programs that lock it and run velko-doctor again.");
    // The values come back in the order of the keys given, and the code below addresses them by
    // position: 0 is logging, 1 is trace, 2 is debug information. Reordering this list means
    // changing those indexes.
    const IniReading ini = ReadIniSection(bytes, kScriptSection, {kLoggingKey, kTraceKey, kDebugInfoKey});
    // Set before the section is looked for, because a file without the section is a definite
    // answer: logging is off.
    logging->known = true;
    std::string mark;
    if (ini.encoding == IniReading::Encoding::Utf8Mark) mark = " (it starts with a UTF-8 byte-order mark, read past)";
    if (ini.encoding == IniReading::Encoding::Utf16Mark) mark = " (it is saved as UTF-16 text)";
    if (!ini.hasSection)
        return Make(id, title, Status::CannotTell, shown + " has no [Papyrus] section, so script logging is off" + mark, kTurnOn);
    // A key that is absent counts as off, the same as one whose value does not switch it on.
    const auto on = [&](std::size_t k) { return ini.values[k] && SwitchIsOn(*ini.values[k]); };
    // The text tells the two kinds of off apart: a key set to 0 is shown as =0, an absent key as
    // not set. The value is dereferenced only when there is one.
    if (!on(0))
        return Make(id, title, Status::CannotTell,
                    shown + " turns script logging off (" + kLoggingKey + (ini.values[0] ? "=" + *ini.values[0] : std::string(" is not set")) + ")" + mark,
                    kTurnOn);
    logging->on = true;
    std::string text = shown + " turns script logging on (" + kLoggingKey + "=" + *ini.values[0] + ")";
    // Trace and debug information affect only how much the log says, so their absence is added to
    // the text and the status stays Ok.
    if (!on(1)) text += "; scripts' Debug.Trace lines are left out (" + std::string(kTraceKey) + " is not 1)";
    if (!on(2)) text += "; errors name no source lines (" + std::string(kDebugInfoKey) + " is not 1)";
    return Make(id, title, Status::Ok, text + mark);
}

Finding CheckScriptLog(const Places& places, const Logging& logging) {
    const char* id = "script_log";
    const char* title = "script log";
    if (places.settings.empty())
        return Make(id, title, Status::CannotTell, "Windows names no Documents folder for this user, so the script log cannot be found",
                    "Give the Documents folder with --documents \"C:\\Users\\...\\Documents\".");
    const std::wstring path = Join(places.settings, kScriptLog);
    const std::string shown = Utf8(path);
    const auto facts = Stat(path);
    if (!facts || facts->directory) {
        // Logging is blamed only when the settings were read and say so. If they could not be
        // read, the general message below is used.
        if (logging.known && !logging.on)
            return Make(id, title, Status::CannotTell, shown + " is not there: script logging is off", kTurnOn);
        return Make(id, title, Status::CannotTell, shown + " is not there: the game has not written a script log",
                    "Start the game through SKSE, load a save, then run velko-doctor again.");
    }
    InputFile file;
    std::string why;
    if (!file.Open(path, &why)) return Make(id, title, Status::CannotTell, shown + " cannot be read: " + why, "Close the game and run velko-doctor again.");
    const LineScan scan = ScanLines(file, kPluginName, kQuotedLines, kQuoteWidth);
    // A log that exists although logging is now off must date from before the switch, and the text
    // says so in order that old entries are not taken for current ones.
    const std::string when = shown + ", written " + LocalTimeText(facts->lastWrite) + (logging.known && !logging.on ? " (before logging was turned off)" : "");
    if (scan.matched == 0)
        return Make(id, title, Status::Ok, when + ", names VelkoToolsPluginScript nowhere: no script reported trouble with it");
    std::string text = when + ", names VelkoToolsPluginScript in " + std::to_string(scan.matched) + " line" + (scan.matched == 1 ? "" : "s");
    // Matches are counted past the quoting limit: with 25 matching lines the text says 25 and adds
    // that the first 20 are quoted.
    if (scan.matched > scan.lines.size()) text += " (the first " + std::to_string(scan.lines.size()) + " quoted)";
    Finding f;
    // A single error line makes this a Problem; mere mentions of the plugin leave it Ok, with the
    // lines still quoted.
    if (scan.errors > 0) {
        f = Make(id, title, Status::Problem, text + ", " + std::to_string(scan.errors) + " of them errors:",
                 "An error about VelkoToolsPluginScript mostly means its compiled script and its DLL are from different "
                 "releases, or a mod calls a function this release does not have. Fix the problems above first; if they are "
                 "all ok, tell the author of the mod whose script the error names.");
    } else {
        f = Make(id, title, Status::Ok, text + ", none an error:");
    }
    for (const std::string& line : scan.lines) f.quotes.push_back(AnsiToUtf8(line));
    return f;
}

}  // namespace

// Runs every check whatever the earlier ones found, so the result always holds eight findings in
// this order. CheckScriptLogging must come before CheckScriptLog, which reads the state it fills
// in, and the script log's advice to fix the problems above relies on being last.
std::vector<Finding> RunChecks(const Places& places) {
    std::vector<Finding> findings;
    findings.push_back(CheckGame(places));
    findings.push_back(CheckExtender(places));
    findings.push_back(CheckDll(places));
    findings.push_back(CheckScript(places));
    findings.push_back(CheckScriptSource(places));
    findings.push_back(CheckPluginLog(places));
    Logging logging;
    findings.push_back(CheckScriptLogging(places, &logging));
    findings.push_back(CheckScriptLog(places, logging));
    return findings;
}

}  // namespace doctor
