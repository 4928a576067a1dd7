// Measures representative script calls through slot 22, made as the VM makes
// them on the simulated host:
//
//   velko_bench --instructions   run under callgrind by bench/run.sh: one dump
//                                per case, holding the cases' calls alone
//   velko_bench --report FILE..  the table of instructions per call from those
//                                dumps, split into the plugin's own and the
//                                host routines it calls
//   velko_bench --allocations    blocks taken per call from the host heap and
//                                from the C and C++ heap, by the plugin and by
//                                the host; fails when a call path that neither
//                                copies nor makes a text allocates anything
//
// The plugin's code is told from the host's by where the host is entered: in
// the callgrind dumps, by the source files of the functions called (testhost/
// is the host); in the heap count, by trampolines put in front of every host
// routine and virtual slot, which keep a depth counter.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/addresses.h"
#include "host/script_vm.h"
#include "testhost/plugin.h"
#include "testhost/sim.h"
#include "testhost/thiscall_call.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(tag) ((void)(tag))
#endif

namespace {

constexpr int kCalls = 1000;
constexpr int kAllocationCalls = 100;
constexpr std::uint32_t kSpell = 0x16, kArmor = 0x1A, kMagicEffect = 0x12, kEnchantment = 0x15;

std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
void PutU32(void* record, std::uint32_t offset, std::uint32_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 4);
}
void PutF32(void* record, std::uint32_t offset, float v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 4);
}
void PutPtr(void* record, std::uint32_t offset, const void* p) { PutU32(record, offset, Word(p)); }

}  // namespace

// ---------------------------------------------------------------- heap count

// While armed, every malloc, calloc and realloc of the process is counted, as
// the host's when a host routine is running and as the plugin's otherwise.
// operator new reaches malloc, so C++ allocations count too.
extern "C" {
std::uint32_t velko_bench_host_depth = 0;
}
namespace {
bool armed = false;
long pluginAllocations = 0;
long hostAllocations = 0;
[[maybe_unused]] void CountAllocation() {
    if (armed) ++(velko_bench_host_depth ? hostAllocations : pluginAllocations);
}
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* malloc(std::size_t size) noexcept {
    CountAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    CountAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
    CountAllocation();
    return __libc_realloc(block, size);
}
void free(void* block) noexcept { __libc_free(block); }
}
constexpr bool kHeapCounted = true;
#else
constexpr bool kHeapCounted = false;  // the sanitizer's allocator stays in place
#endif

// One trampoline per host entry: raises the depth, calls the entry with the
// caller's arguments in place (the entry pops them or not, as its convention
// says), lowers the depth and returns to the caller. Host entries do not nest
// through the trampolines, so one saved return address suffices.
constexpr int kTrampolines = 80;
constexpr int kTrampolineBytes = 32;
extern "C" {
std::uint32_t velko_bench_return = 0;
const void* velko_bench_targets[kTrampolines];
extern char velko_bench_trampolines[];
}
asm(".text\n"
    ".p2align 5\n"
    ".globl velko_bench_trampolines\n"
    "velko_bench_trampolines:\n"
    ".set velko_bench_i, 0\n"
    ".rept 80\n"
    "  incl velko_bench_host_depth\n"
    "  popl velko_bench_return\n"
    "  call *velko_bench_targets + 4 * velko_bench_i\n"
    "  decl velko_bench_host_depth\n"
    "  pushl velko_bench_return\n"
    "  ret\n"
    "  .p2align 5\n"
    ".set velko_bench_i, velko_bench_i + 1\n"
    ".endr\n");

namespace {

// Puts a trampoline in front of every host routine (each fixed address holds
// "mov eax, target; jmp eax") and every slot of the registry's and the handle
// policy's virtual tables.
void MarkHostEntries(sim::Host& host) {
    int next = 0;
    auto route = [&](const void* target) -> const void* {
        if (next >= kTrampolines) {
            std::fprintf(stderr, "velko_bench: more host entries than trampolines\n");
            std::exit(2);
        }
        velko_bench_targets[next] = target;
        return velko_bench_trampolines + kTrampolineBytes * next++;
    };
    for (std::uintptr_t address : host::kRoutineAddresses) {
        auto* code = reinterpret_cast<std::uint8_t*>(address);
        if (code[0] != 0xB8) {
            std::fprintf(stderr, "velko_bench: no routine thunk at %#x\n", static_cast<unsigned>(address));
            std::exit(2);
        }
        std::uint32_t target;
        std::memcpy(&target, code + 1, 4);
        const std::uint32_t through = Word(route(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(target))));
        std::memcpy(code + 1, &through, 4);
        __builtin___clear_cache(reinterpret_cast<char*>(code), reinterpret_cast<char*>(code + 7));
    }
    auto slots = [&](const void* vtable, std::size_t count) {
        auto** slot = const_cast<const void**>(static_cast<const void* const*>(vtable));
        for (std::size_t i = 0; i < count; ++i) slot[i] = route(slot[i]);
    };
    slots(host.Registry()->vtbl, kScriptRegistrySlots);
    slots(host.Policy()->vtbl, kHandlePolicySlots);
}

// ---------------------------------------------------------------- the cases

struct Case {
    std::string label;
    const char* function;
    std::uint32_t effects = 0;  // MergeSpells: effects merged per call
    bool makesText = false;     // the path copies or makes a text
    std::function<std::vector<ScriptValue>()> arguments;
    std::function<void(const ScriptValue& result)> afterCall;  // checks, and the host's own work between calls
};

class Bench {
public:
    Bench() {
        host.Reset();
        // The plugin echoes its start-up log to standard output; keep it out
        // of the tables.
        std::fflush(stdout);
        const int saved = dup(1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        PluginIdentity identity{};
        const bool started = loader.Query(&identity) && loader.Load() && loader.Register(host.Registry());
        std::fflush(stdout);
        dup2(saved, 1);
        close(quiet);
        close(saved);
        if (!started || host.AddedFunctions().size() != 39) {
            std::fprintf(stderr, "velko_bench: the plugin did not start\n");
            std::exit(2);
        }
        MakeCases();
    }

    // Slot 22 as the VM calls it; the heap count is armed for the slot alone.
    void Run(const Case& c, IFunction* function) {
        ArgumentList list;
        list.base = 3;
        list.cells.assign(list.base, ScriptValue{script_type::kInt, 0});
        const std::vector<ScriptValue> args = c.arguments();
        list.cells.insert(list.cells.end(), args.begin(), args.end());
        CallFrame frame{&list};
        ScriptValue receiver{script_type::kNone, 0};
        ScriptValue result{script_type::kNone, 0};
        armed = true;
        sim::CallSlot(function, 22, {Word(&receiver), Word(host.Registry()), 0x7A6, Word(&result), Word(&frame)});
        armed = false;
        for (std::size_t i = list.base; i < list.cells.size(); ++i) host.ReleaseCell(&list.cells[i]);
        const ScriptValue answered = result;
        host.ReleaseCell(&result);
        if (c.afterCall) c.afterCall(answered);
    }

    sim::Host& host = sim::Host::Get();
    sim::Loader loader;
    std::vector<Case> cases;

private:
    std::uint8_t* SpellWith(std::uint32_t effects, const void* magicEffect) {
        std::uint8_t* spell = host.NewForm(kSpell, 0x90);
        std::uint8_t* list = host.NewBlock(4 * (effects ? effects : 1));
        for (std::uint32_t k = 0; k < effects; ++k) {
            std::uint8_t* entry = host.NewBlock(0x18, 0);
            PutF32(entry, 0x00, 10.0f);
            PutU32(entry, 0x04, 2);
            PutU32(entry, 0x08, 30);
            PutPtr(entry, 0x0C, magicEffect);
            PutF32(entry, 0x10, 5.0f);
            PutPtr(list, 4 * k, entry);
        }
        PutPtr(spell, 0x34, list);
        PutU32(spell, 0x3C, effects);
        for (std::uint32_t offset : {0x40u, 0x6Cu, 0x74u, 0x7Cu, 0x80u}) PutU32(spell, offset, 0);
        PutF32(spell, 0x78, 0.5f);
        PutPtr(spell, 0x8C, nullptr);
        return spell;
    }

    void MakeCases() {
        std::uint8_t* enchantment = host.NewForm(kEnchantment, 0x10, 0xFF000001);
        host.SetEnchantmentLists({{enchantment, 1}, {enchantment, 1}}, {});
        cases.push_back({"GetWeaponEnchCount", "GetWeaponEnchCount", 0, false, [] { return std::vector<ScriptValue>{}; }, {}});

        std::uint8_t* spell = SpellWith(1, nullptr);
        host.IdentityFor(spell);
        cases.push_back({"SetSpellType", "SetSpellType", 0, false,
                         [this, spell] { return std::vector<ScriptValue>{host.ObjectCell(spell), sim::Host::IntCell(5)}; }, {}});

        cases.push_back({"StringDecimals", "StringDecimals", 0, true,
                         [this] { return std::vector<ScriptValue>{host.StringCell("3.14159"), sim::Host::IntCell(2)}; }, {}});
        cases.push_back({"StringDecimals, 40 characters", "StringDecimals", 0, true,
                         [this] {
                             return std::vector<ScriptValue>{host.StringCell("1234567890.123456789012345678901234567890"),
                                                             sim::Host::IntCell(3)};
                         },
                         {}});

        // A template with a script object, and one whose object each call
        // makes (the host drops it again between calls).
        std::uint8_t* armor = host.NewForm(kArmor, 0x124);
        std::uint8_t* boundTemplate = host.NewForm(kArmor, 0x124);
        PutPtr(armor, 0x120, boundTemplate);
        host.IdentityFor(armor);
        host.IdentityFor(boundTemplate);
        cases.push_back({"GetArmorTemplate, existing object", "GetArmorTemplate", 0, false,
                         [this, armor] { return std::vector<ScriptValue>{host.ObjectCell(armor)}; }, {}});
        std::uint8_t* armor2 = host.NewForm(kArmor, 0x124);
        std::uint8_t* freshTemplate = host.NewForm(kArmor, 0x124);
        PutPtr(armor2, 0x120, freshTemplate);
        host.IdentityFor(armor2);
        cases.push_back({"GetArmorTemplate, new object", "GetArmorTemplate", 0, false,
                         [this, armor2] { return std::vector<ScriptValue>{host.ObjectCell(armor2)}; },
                         [this, freshTemplate](const ScriptValue& result) {
                             if (result.payload == 0 || result.payload != Word(host.BoundIdentity(freshTemplate))) {
                                 std::fprintf(stderr, "velko_bench: GetArmorTemplate made no object\n");
                                 std::exit(2);
                             }
                             host.Unbind(host.BoundIdentity(freshTemplate));
                         }});

        std::uint8_t* magicEffect = host.NewForm(kMagicEffect, 0xE4);
        for (std::uint32_t offset : {0x08u, 0x38u, 0x44u, 0x78u, 0x88u}) PutU32(magicEffect, offset, 0);
        for (std::uint32_t effects : {1u, 10u, 100u}) {
            std::uint8_t* source = SpellWith(effects, magicEffect);
            std::uint8_t* target = SpellWith(effects, nullptr);
            host.IdentityFor(source);
            host.IdentityFor(target);
            cases.push_back({"MergeSpells, " + std::to_string(effects) + (effects == 1 ? " effect" : " effects"),
                             "MergeSpells", effects, false,
                             [this, source, target] {
                                 return std::vector<ScriptValue>{host.ObjectCell(target), host.SpellArrayCell({source}),
                                                                 host.FloatArrayCell({2.0f}), host.FloatArrayCell({1.5f}),
                                                                 host.FloatArrayCell({1.0f}), sim::Host::FloatCell(1.0f)};
                             },
                             [](const ScriptValue& result) {
                                 if (result.type != script_type::kInt || result.payload != 1) {
                                     std::fprintf(stderr, "velko_bench: MergeSpells answered %u\n", result.payload);
                                     std::exit(2);
                                 }
                             }});
        }
    }
};

// ---------------------------------------------------------------- modes

int Instructions() {
    Bench bench;
    bench.host.SetRecording(false);
    for (const Case& c : bench.cases) {
        IFunction* function = bench.host.Function(c.function);
        bench.Run(c, function);  // first-call costs (symbol binding, interning) stay out
        CALLGRIND_ZERO_STATS;
        for (int i = 0; i < kCalls; ++i) bench.Run(c, function);
        const std::string tag = c.label + "|" + std::to_string(kCalls) + "|" + std::to_string(c.effects);
        CALLGRIND_DUMP_STATS_AT(tag.c_str());
    }
    std::printf("velko_bench: %zu cases of %d calls each\n", bench.cases.size(), kCalls);
    return 0;
}

int Allocations() {
    if (!kHeapCounted) {
        std::printf("velko_bench: the heap is not counted in a sanitizer build\n");
        return 0;
    }
    Bench bench;
    MarkHostEntries(bench.host);
    std::printf("Heap blocks per call: asked of the host heap (HostHeapAllocate), taken from the C/C++ heap\n"
                "by the plugin's code, and by the simulated host's own code:\n");
    std::printf("%-36s %6s %18s %14s %14s\n", "function", "calls", "HostHeapAllocate", "plugin", "simulated host");
    bool clean = true;
    for (const Case& c : bench.cases) {
        IFunction* function = bench.host.Function(c.function);
        bench.Run(c, function);
        bench.host.ClearCalls();
        pluginAllocations = hostAllocations = 0;
        for (int i = 0; i < kAllocationCalls; ++i) bench.Run(c, function);
        // The host's allocation routine is entered through its own trampoline,
        // so its recording is the host's; a call of it is the plugin's request.
        const double hostHeap = static_cast<double>(bench.host.CountCalls("HostHeapAllocate")) / kAllocationCalls;
        const double plugin = static_cast<double>(pluginAllocations) / kAllocationCalls;
        const double own = static_cast<double>(hostAllocations) / kAllocationCalls;
        const bool allocates = hostHeap > 0 || plugin > 0;
        std::printf("%-36s %6d %18.2f %14.2f %14.2f%s\n", c.label.c_str(), kAllocationCalls, hostHeap, plugin, own,
                    allocates ? (c.makesText ? "  (copies a text)" : "  UNEXPECTED") : "");
        if (allocates && !c.makesText) clean = false;
    }
    std::printf("%s\n", clean ? "No call path allocates except where a text is copied or made."
                              : "A call path that makes no text allocates.");
    const std::vector<std::string> violations = bench.host.Violations();
    for (const std::string& v : violations) std::printf("host: %s\n", v.c_str());
    return clean && violations.empty() ? 0 : 1;
}

// ---------------------------------------------------------------- callgrind dumps

// One dump of the calls of one case: every instruction executed inside slot 22,
// and the part of them spent in host code: the inclusive cost of every call
// from a function of the plugin's sources into a function of the host's.
struct Split {
    std::string label;
    long calls = 0;
    std::uint32_t effects = 0;
    unsigned long long total = 0;
    unsigned long long host = 0;
};

// Reads the names of callgrind's compressed format: "(id) name" defines,
// "(id)" refers back.
std::string Name(std::map<std::string, std::string>& names, const std::string& field) {
    if (field.empty() || field[0] != '(') return field;
    const std::size_t close = field.find(')');
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) names[id] = field.substr(close + 2);
    return names[id];
}

// Source paths as the build records them ("build/./script/forms.cpp"),
// relative to the checkout.
std::string_view SourcePath(std::string_view file) {
    for (bool more = true; more;) {
        more = false;
        for (std::string_view prefix : {"build/", "./"}) {
            if (file.substr(0, prefix.size()) == prefix) {
                file.remove_prefix(prefix.size());
                more = true;
            }
        }
    }
    return file;
}

// The plugin's code: the velko_plugin sources.
bool IsPlugin(const std::string& file) {
    const std::string_view path = SourcePath(file);
    for (std::string_view folder : {"host/", "script/", "functions/", "plugin/", "platform/"})
        if (path.substr(0, folder.size()) == folder) return true;
    return false;
}

// Host code: the simulated host's sources, and the thunks at the fixed
// addresses, which live in an anonymous mapping without source or symbol.
bool IsHost(const std::string& file, const std::string& object) {
    return SourcePath(file).substr(0, 9) == "testhost/" || object == "???";
}

bool ReadDump(const std::string& path, Split& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::map<std::string, std::string> objects, files, functions;
    std::string object, file;  // the current function's object and source
    std::string calleeObject, calleeFile;
    bool callerIsPlugin = false, pendingCall = false, pendingIsHostEntry = false;
    std::string line;
    auto cost = [](const std::string& l) {
        std::istringstream s(l);
        std::string position;
        unsigned long long value = 0;
        s >> position >> value;
        return value;
    };
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? "" : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
        if (line.rfind("desc: Trigger: Client Request: ", 0) == 0) {
            std::istringstream tag(line.substr(std::strlen("desc: Trigger: Client Request: ")));
            std::string calls, effects;
            std::getline(tag, out.label, '|');
            std::getline(tag, calls, '|');
            std::getline(tag, effects, '|');
            out.calls = std::atol(calls.c_str());
            out.effects = static_cast<std::uint32_t>(std::atol(effects.c_str()));
        } else if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
            out.total = std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
        } else if (key == "ob") {
            object = Name(objects, value);
        } else if (key == "fl") {
            file = Name(files, value);
        } else if (key == "fi" || key == "fe") {
            Name(files, value);  // inlined code: the function stays the same
        } else if (key == "fn") {
            Name(functions, value);
            callerIsPlugin = IsPlugin(file);
            calleeObject = object;
        } else if (key == "cob") {
            calleeObject = Name(objects, value);
        } else if (key == "cfi" || key == "cfl") {
            calleeFile = Name(files, value);
        } else if (key == "cfn") {
            Name(functions, value);
        } else if (key == "calls") {
            pendingCall = true;
            pendingIsHostEntry = callerIsPlugin && IsHost(calleeFile, calleeObject);
        } else if (std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '+' || line[0] == '-' ||
                   line[0] == '*') {
            if (pendingCall && pendingIsHostEntry) out.host += cost(line);
            if (pendingCall) {
                pendingCall = false;
                calleeObject = object;
                calleeFile = file;
            }
        }
    }
    return out.calls > 0;
}

int Report(int argc, char** argv) {
    std::vector<Split> splits;
    for (int i = 0; i < argc; ++i) {
        Split s;
        if (ReadDump(argv[i], s)) splits.push_back(s);
    }
    if (splits.empty()) {
        std::fprintf(stderr, "velko_bench: no case dumps among the files given\n");
        return 1;
    }
    std::printf("Instructions per call inside slot 22 (callgrind, Ir):\n");
    std::printf("%-36s %6s %12s %12s %12s\n", "function", "calls", "total", "plugin's own", "host");
    for (const Split& s : splits) {
        const double n = static_cast<double>(s.calls);
        std::printf("%-36s %6ld %12.1f %12.1f %12.1f\n", s.label.c_str(), s.calls, static_cast<double>(s.total) / n,
                    static_cast<double>(s.total - s.host) / n, static_cast<double>(s.host) / n);
    }
    std::printf("\nMergeSpells, the plugin's own instructions by merged effects:\n");
    std::printf("%8s %14s %12s %18s\n", "effects", "own per call", "per effect", "per added effect");
    const Split* previous = nullptr;
    for (const Split& s : splits) {
        if (s.effects == 0) continue;
        const double own = static_cast<double>(s.total - s.host) / static_cast<double>(s.calls);
        std::printf("%8u %14.1f %12.1f", s.effects, own, own / s.effects);
        if (previous) {
            const double before = static_cast<double>(previous->total - previous->host) / static_cast<double>(previous->calls);
            std::printf(" %18.1f", (own - before) / (s.effects - previous->effects));
        }
        std::printf("\n");
        previous = &s;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--instructions") return Instructions();
    if (mode == "--allocations") return Allocations();
    if (mode == "--report") return Report(argc - 2, argv + 2);
    std::fprintf(stderr, "usage: velko_bench --instructions | --allocations | --report CALLGRIND_DUMPS...\n");
    return 2;
}
