// velko-host: the script extender's loader and the game, simulated around the
// real VelkoToolsPluginScript.dll (on Linux, around the plugin's code linked
// in). It runs scenario files (forms and calls), calls one function on a
// scenario's forms, and shows the functions' declarations, their doc comments
// and the fields of each kind of form.

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>
#endif

#include "first_example.h"  // generated from the first file of examples/
#include "simulator/calls.h"
#include "simulator/crash.h"
#include "simulator/declarations.h"
#include "simulator/kinds.h"
#include "simulator/report.h"
#include "simulator/scenario.h"
#include "simulator/script_check.h"
#include "simulator/script_runs.h"
#include "simulator/world.h"
#include "testhost/plugin.h"
#include "testhost/sim.h"
#include "text/text.h"

namespace {

using namespace simulator;

// Exit statuses, as --help lists them.
constexpr int kOk = 0;
constexpr int kPluginFault = 1;
constexpr int kBadInput = 2;
constexpr int kExpectMissed = 3;
constexpr int kNoPlugin = 4;
constexpr int kCrashed = 5;

constexpr char kProgram[] = "velko-host";
// VELKO_FIRST_EXAMPLE has to expand to a quoted string, because the compiler joins the two
// literals here. Main hands the result to ReadScenarioText as the file name that errors and the
// report show.
constexpr char kFirstExampleName[] = "examples/" VELKO_FIRST_EXAMPLE;

// The whole text is one printf format, so a literal percent sign in it would have to be doubled,
// and the four arguments at the end must keep the order of their places: example name, number of
// functions, kinds, nesting limit. The number of functions is a fixed text, while List takes its
// lines from ParseDeclarations, so a function added to the script source needs this number changed
// too.
void Usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: velko-host                          run the first example scenario (%s)\n"
                 "       velko-host run FILE|FOLDER... [--json] [--trace]\n"
                 "                                           run scenarios: build their forms, make their calls\n"
                 "                                           (a folder: its *.toml files; --json: one file)\n"
                 "       velko-host call FILE FUNCTION [ARG...] [--json]\n"
                 "                                           call one function on the forms of a scenario\n"
                 "       velko-host FUNCTION [ARG...]        call a function that takes no form\n"
                 "       velko-host list                     the %s script functions, declared\n"
                 "       velko-host check FILE.pex...        every call compiled scripts make into\n"
                 "                                           VelkoToolsPluginScript, and its problems\n"
                 "       velko-host help FUNCTION            a function's declaration and doc comment\n"
                 "       velko-host fields [KIND]            every field of a kind of form (or of all kinds)\n"
                 "       velko-host --version                the plugin's name and version\n"
                 "       velko-host --help                   this text\n"
                 "\n"
                 "Loads VelkoToolsPluginScript.dll from this program's folder and plays SKSE and the\n"
                 "game around it: query, load, registration of the script functions, then calls\n"
                 "through each function object's dispatch slot, as the script machine makes them.\n"
                 "The plugin writes its log, VelkoToolsPluginScript.log, to the current folder.\n"
                 "\n"
                 "A scenario is a TOML file of forms and calls:\n"
                 "  [spell.Sparks]                  a spell named Sparks (kinds: %s);\n"
                 "  magicka_cost = 13               fields left out are 0 or None\n"
                 "  effects = [{effect = \"Shock\", magnitude = 8.0}]\n"
                 "  [magic_effect.Shock]\n"
                 "  [[call]]\n"
                 "  do = \"SetMagickaCost(Sparks, 20)\"\n"
                 "  expect_fields = { \"Sparks.magicka_cost\" = 20 }   optional: fields after the call\n"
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
                 "Arguments are written as in a script: 42, -1.5, \"text\" (escapes \\\" \\\\ \\n \\t), None,\n"
                 "forms by name, arrays [Flames, Frostbite] and [1.0, 1.5]; Floats also nan, inf, -inf\n"
                 "and nan:0x7FC00001 (a NaN by its bits). raw:TYPE:VALUE passes a cell the parameter\n"
                 "does not declare (TYPE Int, Float, String, Form, Float[] or Form[]; or raw:None).\n"
                 "On the command line each argument is one word, and a String needs no quotes.\n"
                 "Names may be written in any case. Floats are compared by their bits (-0.0 is not\n"
                 "0.0; a NaN matches the same NaN).\n"
                 "For each call, run prints its result and every named field that changed\n"
                 "(form.field: before -> after); --json prints the run, then every form's fields\n"
                 "as they are afterwards, as one JSON document (form IDs as \"0x0003C7F0\"; a NaN or\n"
                 "an infinity as its text, \"nan\", \"inf\"; None as null).\n"
                 "\n"
                 "examples:\n"
                 "  velko-host run examples/02-merge-spells.toml\n"
                 "  velko-host run examples\n"
                 "  velko-host call examples/01-spells-lights-weathers.toml GetSpellType Sparks\n"
                 "  velko-host StringDecimals 3.14159 2        prints 3.14\n"
                 "  velko-host help MergeSpells\n"
                 "  velko-host fields magic_effect\n"
                 "\n"
                 "Exit status:\n"
                 "  0  done, every expectation met\n"
                 "  1  the plugin did not start, or the simulated game saw it fault (a bad count,\n"
                 "     a freed block it does not own, an unexpected call); what was seen is printed\n"
                 "  2  bad input: a bad command line or scenario (unknown form, field or function,\n"
                 "     a form of the wrong kind, a wrong number of arguments, a number out of range,\n"
                 "     a duplicate form name or form ID, malformed TOML, text that is not UTF-8,\n"
                 "     nesting deeper than %zu, a folder or device given as a scenario file); the\n"
                 "     message names file and line\n"
                 "  3  a call's result or field differed from its expectation (each is reported with\n"
                 "     its line)\n"
                 "  4  VelkoToolsPluginScript.dll is missing or does not load; the message says\n"
                 "     where it was looked for\n"
                 "  5  velko-host or the plugin crashed (a page fault, a stack overflow, an internal\n"
                 "     error); what was caught is printed\n"
                 "With several scenario files each is run and reported, then a summary line; the\n"
                 "status is 1 if any file saw a fault, else 2 if any had bad input, else 3 if any\n"
                 "missed an expectation, else 0.\n",
                 kFirstExampleName, "39", text::Joined(KindNames()).c_str(), kMaxNesting);
}

// Answers the status, so that a caller can leave with one return. stdout is flushed first because
// it may be buffered: when both streams go to one place, the message would otherwise stand above
// report lines printed before it.
int BadInput(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", kProgram, what.c_str());
    return kBadInput;
}

// The host takes back the function objects; anything the plugin did wrong on
// the way makes the run fail.
std::vector<std::string> Finish(testhost::Host& host) {
    // The objects go back before the list is read, so that a violation the host notes while they
    // are destroyed is still in the answer.
    host.DestroyAddedFunctions();
    return host.Violations();
}

// Faults outrank the status handed in: kExpectMissed with one fault becomes kPluginFault, while an
// empty list lets the code through unchanged. Callers therefore pass the status the run would have
// without faults.
int ReportFaults(const std::vector<std::string>& faults, int code) {
    if (faults.empty()) return code;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: the simulated game saw %zu fault(s) of the plugin:\n", kProgram, faults.size());
    for (const std::string& f : faults) std::fprintf(stderr, "  %s\n", f.c_str());
    return kPluginFault;
}

// A command that uses the plugin makes one Session and must get kOk from Start before it relies on
// plugin, which Start fills. The host is held by reference, so Reset and Finish act on the shared
// host and not on a copy.
struct Session {
    testhost::Host& host = testhost::Host::Get();
    testhost::Loader loader;
    StartedPlugin plugin;
};

// Starts the plugin; on failure prints why and answers the exit status.
int Start(Session& s) {
    std::string where;
    // Probing first tells a plugin that is missing or does not load (kNoPlugin, with the reason
    // left in where) from one that loads but does not complete its start (kPluginFault, with its
    // log).
    if (!ProbePlugin(&where)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, where.c_str());
        return kNoPlugin;
    }
    s.plugin = StartPlugin(s.host, s.loader);
    // Registration alone decides whether the start succeeded; the query and load answers serve the
    // message below, which shows how far the plugin came.
    if (s.plugin.registered) return kOk;
    std::fprintf(stderr, "%s: the plugin did not start (query %s, load %s, registration %s); its log:\n", kProgram,
                 s.plugin.queried ? "accepted" : "refused", s.plugin.loaded ? "accepted" : "refused",
                 s.plugin.registered ? "done" : "not done");
    for (const std::string& line : testhost::LogLines()) std::fprintf(stderr, "  %s\n", line.c_str());
    return kPluginFault;
}

// Writes to stderr, so that with --json stdout holds nothing but the document. A missed result is
// reported at the line of the call, a missed field at the line of its own expectation, and one
// call can give both.
void ReportMisses(const std::string& file, const std::vector<CallOutcome>& outcomes) {
    std::fflush(stdout);
    for (const CallOutcome& o : outcomes) {
        if (!o.resultMet)
            std::fprintf(stderr, "%s: %s:%zu: %s did not give its expected result\n", kProgram, file.c_str(),
                         o.call->line, o.call->text.c_str());
        for (const FieldMiss& m : o.fieldMisses)
            std::fprintf(stderr, "%s: %s:%zu: after %s, %s is not as expected\n", kProgram, file.c_str(),
                         m.expect->line, o.call->text.c_str(), m.expect->field.c_str());
    }
}

// One scenario of a run, on the started plugin; `last` gives the function
// objects back to the host before the faults are counted. `printed` tells
// whether an earlier file's report stands above, to leave a line after it.
int RunOne(Session& s, const Scenario& scenario, bool json, bool showLog, bool trace, bool last, bool* printed) {
    // An outcome refers to its call by pointer. So calls is declared before outcomes, is filled
    // before the first call is made and stays unchanged afterwards: a later push_back could move
    // the elements away from under those pointers.
    std::vector<PreparedCall> calls;
    std::vector<CallOutcome> outcomes;
    World world(s.host, scenario);
    // The calls are all prepared before anything is printed or called. If preparing the third of
    // five throws an InputError, none of them has run, no half report stands on stdout, and
    // *printed is still right for the next file.
    for (const CallSpec& c : scenario.calls) calls.push_back(PrepareCall(s.plugin, world, c, scenario.file));
    if (!json) {
        if (*printed) std::printf("\n");
        *printed = true;
        if (showLog) {
            std::printf("Start-up log (VelkoToolsPluginScript.log)\n");
            for (const std::string& line : testhost::LogLines()) std::printf("  %s\n", line.c_str());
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
    // The scripts run after the calls and on the same world, so they find the forms as the calls
    // left them.
    const ScriptRunsResult scripts = RunScripts(s.host, s.plugin, world, scenario.file, {json, trace});
    std::vector<std::string> faults = scripts.faults;
    for (const CallOutcome& o : outcomes) faults.insert(faults.end(), o.faults.begin(), o.faults.end());
    // For the last file Finish gives the function objects back. For an earlier one the violations
    // are read and the objects stay, because the plugin is started once and the next file calls
    // through the same objects.
    for (const std::string& f : last ? Finish(s.host) : s.host.Violations()) faults.push_back(f);
    bool missed = scripts.missed > 0;
    for (const CallOutcome& o : outcomes) missed |= !o.expectMet;
    if (json) {
        std::fputs(WithScriptRuns(JsonReport({scenario.file, &s.plugin, &world, &outcomes, faults}), scripts).c_str(),
                   stdout);
    } else if (!calls.empty() || !scripts.any) {
        // Reached with calls, or with neither calls nor scripts: an empty scenario still prints "0
        // calls; expectations: 0 met, 0 missed", while one made of scripts alone gets no summary
        // of calls.
        std::printf("\n");
        PrintSummary(stdout, outcomes);
    }
    if (missed) {
        ReportMisses(scenario.file, outcomes);
        for (const std::string& m : scripts.missedLines) std::fprintf(stderr, "%s: %s\n", kProgram, m.c_str());
    }
    return ReportFaults(faults, missed ? kExpectMissed : kOk);
}

// Scenarios one after another in one process: the plugin starts once, and the
// host is fresh for each (its function objects kept).
int Run(const std::vector<std::function<Scenario()>>& scenarios, bool json, bool showLog, bool trace) {
    Session s;
    // Comes before any scenario is read, so a plugin that does not start ends the run with no file
    // opened.
    if (const int code = Start(s)) return code;
    std::size_t faulted = 0, bad = 0, missed = 0;
    bool printed = false;
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        const bool last = i + 1 == scenarios.size();
        // The first file finds the host as Start left it. Each later one begins with a Reset, also
        // when the file before it was broken off by an InputError.
        if (i > 0) s.host.Reset();
        int status = kOk;
        try {
            // The scenario is read here, inside the try, and not by the caller: a file that cannot
            // be read or parsed counts as bad input and the files after it still run.
            status = RunOne(s, scenarios[i](), json, showLog, trace, last, &printed);
        } catch (const InputError& e) {
            // An InputError leaves RunOne before it reaches its own Finish, so for the last file
            // the function objects go back to the host here.
            if (last) Finish(s.host);
            status = BadInput(e.what());
        }
        // Each comparison adds 0 or 1, and a status equals at most one of the three, so the rest
        // are the files that passed: 5 files with one fault, one bad input and one miss leave 5 -
        // 1 - 1 - 1 = 2.
        faulted += status == kPluginFault;
        bad += status == kBadInput;
        missed += status == kExpectMissed;
    }
    // This line cannot follow a JSON document on stdout, because RunFiles lets --json through with
    // exactly one path.
    if (scenarios.size() > 1) {
        std::printf("\n%zu scenario files: %zu passed, %zu with bad input, %zu with missed expectations, %zu with faults\n",
                    scenarios.size(), scenarios.size() - faulted - bad - missed, bad, missed, faulted);
    }
    // The rank is set by this order and not by the size of the numbers: files that ended with 3, 2
    // and 0 give 2.
    return faulted ? kPluginFault : bad ? kBadInput : missed ? kExpectMissed : kOk;
}

int RunFiles(const std::vector<std::string>& written, bool json, bool trace) {
    const std::vector<std::string> paths = ScenarioPaths(written);
    // Counted after the folders are expanded: a folder with one .toml file goes with --json, a
    // folder with two is refused with "not 2".
    if (json && paths.size() != 1)
        return BadInput("--json takes one scenario file, not " + std::to_string(paths.size()));
    std::vector<std::function<Scenario()>> scenarios;
    // Stores a reader with its own copy of the path; the file is opened when Run gets to it.
    for (const std::string& p : paths) scenarios.push_back([p] { return ReadScenarioFile(p); });
    return Run(scenarios, json, false, trace);
}

// Here words holds the function's name and then its arguments. Nothing on the command line states
// an expectation, so kExpectMissed is not among the answers; the result is printed bare, followed
// by one line for each changed field.
int CallOne(const std::function<Scenario()>& read, const std::vector<std::string>& words, bool json) {
    Session s;
    if (const int code = Start(s)) return code;
    try {
        const Scenario scenario = read();
        World world(s.host, scenario);
        const PreparedCall call = PrepareCommandLine(s.plugin, world, words);
        // JsonReport takes a list of outcomes, so the single one goes into a vector. The outcome
        // points to call, which must therefore live as long as it does.
        std::vector<CallOutcome> outcomes{MakeCall(s.host, world, call)};
        std::vector<std::string> faults = outcomes.front().faults;
        // Done before anything is printed, so that faults seen while the function objects are
        // destroyed are also in the JSON document and not just on stderr.
        for (const std::string& f : Finish(s.host)) faults.push_back(f);
        const CallOutcome& o = outcomes.front();
        if (json) {
            std::fputs(JsonReport({scenario.file, &s.plugin, &world, &outcomes, faults}).c_str(), stdout);
        } else {
            if (o.hasResult) std::printf("%s\n", ResultText(world, o).c_str());
            for (const Change& c : o.changes)
                std::printf("%s.%s: %s -> %s\n", c.form.c_str(), c.field.c_str(), world.Shown(c.before).c_str(),
                            world.Shown(c.after).c_str());
        }
        return ReportFaults(faults, kOk);
    } catch (const InputError& e) {
        Finish(s.host);
        return BadInput(e.what());
    }
}

// Makes no Session: the declarations are parsed from ScriptSource(), so the list does not depend
// on the plugin starting. Help works from the same text.
int List() {
    for (const Declaration& d : ParseDeclarations(ScriptSource())) std::printf("%s\n", d.text.c_str());
    return kOk;
}

int Help(const std::string& name) {
    for (const Declaration& d : ParseDeclarations(ScriptSource())) {
        if (!text::SameIgnoringCase(d.name, name)) continue;
        std::printf("%s\n", d.text.c_str());
        // The comment as the script source wraps it, indented.
        std::size_t start = 0;
        // Cuts the comment at its line breaks. "a\n\nb" gives "a", an empty line and "b"; a break
        // at the very end adds no further line, because start then equals the size.
        while (start < d.doc.size()) {
            std::size_t end = d.doc.find('\n', start);
            if (end == std::string::npos) end = d.doc.size();
            const std::string line = d.doc.substr(start, end - start);
            // An empty line takes the format "\n", for which printf ignores the extra argument, so
            // it is printed without the two blanks of indentation.
            std::printf(line.empty() ? "\n" : "  %s\n", line.c_str());
            start = end + 1;
        }
        return kOk;
    }
    return BadInput("no function named '" + name + "' (velko-host list shows them)");
}

int Fields(const std::vector<std::string>& kinds) {
    std::vector<const KindSpec*> shown;
    // The names are all looked up before the first line is printed, so an unknown kind gives the
    // error alone.
    for (const std::string& k : kinds) {
        const KindSpec* kind = FindKind(k);
        if (!kind) return BadInput("unknown kind of form '" + k + "' (the kinds are " + text::Joined(KindNames()) + ")");
        shown.push_back(kind);
    }
    // No kind named means all of them. The addresses are kept beyond this loop, so Kinds() has to
    // refer to a lasting table and not build a new one for each call.
    if (shown.empty())
        for (const KindSpec& k : Kinds()) shown.push_back(&k);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i) std::printf("\n");
        for (const std::string& line : DescribeFields(*shown[i])) std::printf("%s\n", line.c_str());
    }
    return kOk;
}

// The name and number come from the started plugin, not from a constant here. The function objects
// still go back afterwards, and a fault seen by then makes the status 1 although the version was
// printed.
int Version() {
    Session s;
    if (const int code = Start(s)) return code;
    std::printf("%s %u\n", s.plugin.name.c_str(), static_cast<unsigned>(s.plugin.version));
    return ReportFaults(Finish(s.host), kOk);
}

// The arguments as the user typed them, in UTF-8: on Windows the C runtime's
// argv would hold them in the console's code page, with what it cannot show
// replaced.
std::vector<std::string> Arguments(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    // CommandLineToArgvW answers null when it fails; the arguments then come from argv below.
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> out;
        for (int i = 1; i < count; ++i) {
            // With a length of -1 the count includes the closing zero: "é" gives n = 3, two bytes
            // and the zero, and the resize below cuts the text to 2.
            const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            // n is 0 when the conversion fails. The string then gets one byte, so that size() - 1
            // below is 0 and the argument becomes empty instead of the size wrapping round.
            std::string arg(n > 0 ? static_cast<std::size_t>(n) : 1u, '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
            arg.resize(arg.size() - 1);
            out.push_back(std::move(arg));
        }
        // The list and its strings are one block that the caller has to free; the texts have been
        // copied into out by now.
        LocalFree(wide);
        return out;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
}

// Takes the options out, then chooses the command by the first word and the number of words. A
// first word that is neither a command nor an option is taken as the name of a function.
int Main(std::vector<std::string> args) {
    bool json = false;
    bool trace = false;
    // erase answers the position after the removed word, so the iterator is advanced in the last
    // branch alone. The options are gone before the words are counted: "run --json a.toml" is left
    // as two words.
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
            // The example's text is compiled into the program, so this works without the examples
            // folder. It is the one run that shows the start-up log.
            return Run({[] { return ReadScenarioText(kFirstExample, kFirstExampleName); }}, false, true, false);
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
        if (command == "fields" && args.size() <= 2) return Fields(std::vector<std::string>(args.begin() + 1, args.end()));
        if (command == "run" && args.size() >= 2) return RunFiles(std::vector<std::string>(args.begin() + 1, args.end()), json, trace);
        // Three words are the least: the command, the file and the function. A function without
        // arguments passes here, and whether it needs some is judged when the call is prepared.
        if (command == "call" && args.size() >= 3) {
            const std::string file = args[1];
            return CallOne([file] { return ReadScenarioFile(file); }, std::vector<std::string>(args.begin() + 2, args.end()),
                           json);
        }
        // Reached by a command whose number of words fitted none of the tests above. Without this
        // test the word would go on as a function name, so a new command has to be named here too.
        if (command == "run" || command == "call" || command == "help" || command == "list" || command == "fields" ||
            command == "check")
            return BadInput("wrong arguments for " + command + " (see velko-host --help)");
        if (command.size() > 1 && command[0] == '-')
            return BadInput("unknown option '" + command + "' (see velko-host --help)");
        // A function name: a call on no forms.
        return CallOne([] { return Scenario{"command line", "", {}, {}}; }, args, json);
    } catch (const InputError& e) {
        // Run and CallOne catch the input errors of the scenarios themselves. This one takes those
        // thrown outside them, such as ScenarioPaths refusing a folder without .toml files.
        return BadInput(e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Set up before the arguments are read, so that a crash there is covered as well.
    ExitOnCrash(kProgram, kCrashed);
    return RunGuarded([&] {
        try {
            return Main(Arguments(argc, argv));
        } catch (const std::exception& e) {
            // Main has already turned an InputError into kBadInput, so what arrives here is
            // another exception, such as std::bad_alloc, and it is answered with the status of a
            // crash.
            std::fflush(stdout);
            std::fprintf(stderr, "%s: internal error: %s\n", kProgram, e.what());
            return kCrashed;
        }
    });
}
