// velko-host: the script extender's loader and the game, simulated around the
// real VelkoToolsPluginScript.dll (on Linux, around the plugin's code linked
// in). It runs scenario files (forms and calls), calls one function on a
// scenario's forms, and shows the functions' declarations and doc comments.

#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "first_example.h"  // generated from the first file of examples/
#include "simulator/calls.h"
#include "simulator/declarations.h"
#include "simulator/report.h"
#include "simulator/scenario.h"
#include "simulator/script_check.h"
#include "simulator/script_runs.h"
#include "simulator/world.h"
#include "testhost/plugin.h"
#include "testhost/sim.h"

namespace {

using namespace velko_host;

// Exit statuses, as --help lists them.
constexpr int kOk = 0;
constexpr int kPluginFault = 1;
constexpr int kBadInput = 2;
constexpr int kExpectMissed = 3;
constexpr int kNoPlugin = 4;

constexpr char kProgram[] = "velko-host";
constexpr char kFirstExampleName[] = "examples/" VELKO_FIRST_EXAMPLE;

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: velko-host                          run the first example scenario (%s)\n"
                 "       velko-host run FILE [--json] [--trace]\n"
                 "                                           run a scenario: build its forms, make its calls\n"
                 "       velko-host call FILE FUNCTION [ARG...] [--json]\n"
                 "                                           call one function on the forms of a scenario\n"
                 "       velko-host FUNCTION [ARG...]        call a function that takes no form\n"
                 "       velko-host list                     the %s script functions, declared\n"
                 "       velko-host check FILE.pex...        every call compiled scripts make into\n"
                 "                                           VelkoToolsPluginScript, and its problems\n"
                 "       velko-host help FUNCTION            a function's declaration and doc comment\n"
                 "       velko-host --version                the plugin's name and version\n"
                 "       velko-host --help                   this text\n"
                 "\n"
                 "Loads VelkoToolsPluginScript.dll from this program's folder and plays SKSE and the\n"
                 "game around it: query, load, registration of the script functions, then calls\n"
                 "through each function object's dispatch slot, as the script machine makes them.\n"
                 "The plugin writes its log, VelkoToolsPluginScript.log, to the current folder.\n"
                 "\n"
                 "A scenario is a TOML file of forms and calls:\n"
                 "  [spell.Sparks]                  a spell named Sparks (kinds: spell, magic_effect,\n"
                 "  magicka_cost = 13               perk, sound, sound_descriptor, light, weather,\n"
                 "  effects = [{effect = \"Shock\",   movement_type, leveled_item, armor, enchantment,\n"
                 "              magnitude = 8.0}]   form); fields left out are 0 or None\n"
                 "  [magic_effect.Shock]\n"
                 "  [[call]]\n"
                 "  do = \"SetMagickaCost(Sparks, 20)\"\n"
                 "  [[call]]\n"
                 "  do = 'GetSpellNthMagicEffectCost(Sparks, 0)'\n"
                 "  expect = 0.0                    optional: the result the call must give\n"
                 "A scenario may also run compiled scripts (.pex) on its forms:\n"
                 "  [[script]]                      pex = \"MyQuest.pex\", object = \"Q\",\n"
                 "                                  properties = { Target = \"Sparks\" }\n"
                 "  [[run]]                         call = \"Q.Fn()\" or event = \"OnInit\", advance = 5.0,\n"
                 "                                  expect_trace = [...], expect = { \"Sparks.type\" = 2 }\n"
                 "run --trace prints every instruction a script executes with its source line.\n"
                 "check lists each call into VelkoToolsPluginScript and exits 1 on a problem: an\n"
                 "unknown function, a wrong argument count or type, a literal out of range.\n"
                 "Arguments are written as in a script: 42, -1.5, \"text\", None, forms by name,\n"
                 "arrays [Flames, Frostbite] and [1.0, 1.5]. On the command line each argument is\n"
                 "one word, and a String needs no quotes. Names may be written in any case.\n"
                 "For each call, run prints its result and every named field that changed\n"
                 "(form.field: before -> after); --json prints the run, then every form's fields\n"
                 "as they are afterwards, as one JSON document.\n"
                 "\n"
                 "examples:\n"
                 "  velko-host run examples/02-merge-spells.toml\n"
                 "  velko-host call examples/01-spells-lights-weathers.toml GetSpellType Sparks\n"
                 "  velko-host StringDecimals 3.14159 2        prints 3.14\n"
                 "  velko-host help MergeSpells\n"
                 "\n"
                 "Exit status:\n"
                 "  0  done, every expected result met\n"
                 "  1  the plugin did not start, or the simulated game saw it fault (a bad count,\n"
                 "     a freed block it does not own, an unexpected call); what was seen is printed\n"
                 "  2  bad input: a bad command line or scenario (unknown form, field or function,\n"
                 "     a form of the wrong kind, a wrong number of arguments, a number out of range,\n"
                 "     a duplicate form name, malformed TOML); the message names file and line\n"
                 "  3  a call's result differed from its expect line (each is reported with its line)\n"
                 "  4  VelkoToolsPluginScript.dll is missing or does not load; the message says\n"
                 "     where it was looked for\n",
                 kFirstExampleName, "39");
}

int BadInput(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgram, what.c_str());
    return kBadInput;
}

// The host takes back the function objects; anything the plugin did wrong on
// the way makes the run fail.
std::vector<std::string> Finish(sim::Host& host) {
    host.DestroyAddedFunctions();
    return host.Violations();
}

int ReportFaults(const std::vector<std::string>& faults, int code) {
    if (faults.empty()) return code;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the simulated game saw %zu fault(s) of the plugin:\n", kProgram, faults.size());
    for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
    return kPluginFault;
}

struct Session {
    sim::Host& host = sim::Host::Get();
    sim::Loader loader;
    StartedPlugin plugin;
};

// Starts the plugin; on failure prints why and answers the exit status.
int Start(Session& s) {
    std::string where;
    if (!ProbePlugin(&where)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, where.c_str());
        return kNoPlugin;
    }
    s.plugin = StartPlugin(s.host, s.loader);
    if (s.plugin.registered) return kOk;
    std::fprintf(stderr, "%s: the plugin did not start (query %s, load %s, registration %s); its log:\n", kProgram,
                 s.plugin.queried ? "accepted" : "refused", s.plugin.loaded ? "accepted" : "refused",
                 s.plugin.registered ? "done" : "not done");
    for (const std::string& line : sim::LogLines()) std::fprintf(stderr, "  %s\n", line.c_str());
    return kPluginFault;
}

int Run(const Scenario& scenario, bool json, bool showLog, bool trace = false) {
    Session s;
    if (const int code = Start(s)) return code;
    std::vector<PreparedCall> calls;
    std::vector<CallOutcome> outcomes;
    try {
        World world(s.host, scenario);
        for (const CallSpec& c : scenario.calls) calls.push_back(PrepareCall(s.plugin, world, c, scenario.file));
        if (!json) {
            if (showLog) {
                std::printf("Start-up log (VelkoToolsPluginScript.log)\n");
                for (const std::string& line : sim::LogLines()) std::printf("  %s\n", line.c_str());
                std::printf("\n");
            }
            std::printf("%s: %zu form%s, %zu call%s\n", scenario.file.c_str(), world.Forms().size(),
                        world.Forms().size() == 1 ? "" : "s", calls.size(), calls.size() == 1 ? "" : "s");
            if (!scenario.about.empty()) std::printf("%s\n", scenario.about.c_str());
            std::printf("\n");
        }
        for (const PreparedCall& call : calls) {
            outcomes.push_back(MakeCall(s.host, world, call));
            if (!json) PrintCall(stdout, world, outcomes.back());
        }
        if (!json && !calls.empty()) std::printf("\n");
        const ScriptRunsResult scripts = RunScripts(s.host, s.plugin, world, scenario.file, {json, trace});
        std::vector<std::string> faults = scripts.faults;
        for (const CallOutcome& o : outcomes) faults.insert(faults.end(), o.faults.begin(), o.faults.end());
        for (const std::string& f : Finish(s.host)) faults.push_back(f);
        bool missed = scripts.missed > 0;
        for (const CallOutcome& o : outcomes) missed |= !o.expectMet;
        if (json) {
            std::fputs(WithScriptRuns(JsonReport({scenario.file, &s.plugin, &world, &outcomes, faults}), scripts).c_str(),
                       stdout);
        } else {
            if (!calls.empty() || !scripts.any) {
                std::printf("\n");
                PrintSummary(stdout, outcomes);
            }
        }
        if (missed) {
            std::fflush(stdout);
            for (const CallOutcome& o : outcomes)
                if (!o.expectMet)
                    std::fprintf(stderr, "%s: %s:%zu: %s did not give its expected result\n", kProgram,
                                 scenario.file.c_str(), o.call->line, o.call->text.c_str());
            for (const std::string& m : scripts.missedLines) std::fprintf(stderr, "%s: %s\n", kProgram, m.c_str());
        }
        return ReportFaults(faults, missed ? kExpectMissed : kOk);
    } catch (const InputError& e) {
        Finish(s.host);
        return BadInput(e.what());
    }
}

int CallOne(const Scenario& scenario, const std::vector<std::string>& words, bool json) {
    Session s;
    if (const int code = Start(s)) return code;
    try {
        World world(s.host, scenario);
        const PreparedCall call = PrepareCommandLine(s.plugin, world, words);
        std::vector<CallOutcome> outcomes{MakeCall(s.host, world, call)};
        std::vector<std::string> faults = outcomes.front().faults;
        for (const std::string& f : Finish(s.host)) faults.push_back(f);
        const CallOutcome& o = outcomes.front();
        if (json) {
            std::fputs(JsonReport({scenario.file, &s.plugin, &world, &outcomes, faults}).c_str(), stdout);
        } else {
            if (o.hasResult) std::printf("%s\n", ResultText(world, o).c_str());
            for (const Change& c : o.changes)
                std::printf("%s.%s: %s -> %s\n", c.form.c_str(), c.field.c_str(), world.Text(c.before).c_str(),
                            world.Text(c.after).c_str());
        }
        return ReportFaults(faults, kOk);
    } catch (const InputError& e) {
        Finish(s.host);
        return BadInput(e.what());
    }
}

int List() {
    for (const Declaration& d : ParseDeclarations(ScriptSource())) std::printf("%s\n", d.text.c_str());
    return kOk;
}

int Help(const std::string& name) {
    auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    for (const Declaration& d : ParseDeclarations(ScriptSource())) {
        if (lower(d.name) != lower(name)) continue;
        std::printf("%s\n", d.text.c_str());
        // The comment as the script source wraps it, indented.
        std::size_t start = 0;
        while (start < d.doc.size()) {
            std::size_t end = d.doc.find('\n', start);
            if (end == std::string::npos) end = d.doc.size();
            const std::string line = d.doc.substr(start, end - start);
            std::printf(line.empty() ? "\n" : "  %s\n", line.c_str());
            start = end + 1;
        }
        return kOk;
    }
    return BadInput("no function named '" + name + "' (velko-host list shows them)");
}

int Version() {
    Session s;
    if (const int code = Start(s)) return code;
    std::printf("%s %u\n", s.plugin.name.c_str(), static_cast<unsigned>(s.plugin.version));
    return ReportFaults(Finish(s.host), kOk);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool json = false;
    bool trace = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--json") {
            json = true;
            it = args.erase(it);
        } else if (*it == "--trace") {
            trace = true;
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    try {
        if (args.empty()) {
            if (json) return BadInput("--json goes with run or call");
            return Run(ReadScenarioText(kFirstExample, kFirstExampleName), false, true);
        }
        const std::string& command = args[0];
        if (command == "--help" || command == "-h") {
            Usage(stdout);
            return kOk;
        }
        if (command == "--version") return Version();
        if (command == "list" && args.size() == 1) return List();
        if (command == "check" && args.size() >= 2)
            return CheckScripts(std::vector<std::string>(args.begin() + 1, args.end()), stdout, stderr);
        if (command == "help" && args.size() == 2) return Help(args[1]);
        if (command == "run" && args.size() == 2) return Run(ReadScenarioFile(args[1]), json, false, trace);
        if (command == "call" && args.size() >= 3)
            return CallOne(ReadScenarioFile(args[1]), std::vector<std::string>(args.begin() + 2, args.end()), json);
        if (command == "run" || command == "call" || command == "help" || command == "list" || command == "check")
            return BadInput("wrong arguments for " + command + " (see velko-host --help)");
        if (command.size() > 1 && command[0] == '-')
            return BadInput("unknown option '" + command + "' (see velko-host --help)");
        // A function name: a call on no forms.
        return CallOne(Scenario{"command line", "", {}, {}}, args, json);
    } catch (const InputError& e) {
        return BadInput(e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kBadInput;
    }
}
