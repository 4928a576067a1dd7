// The benchmark's modes:
//
//   velko_bench --instructions   run under callgrind by bench/run.sh: one dump
//                                of the plugin's start-up, then one dump per
//                                case holding the case's calls alone
//   velko_bench --report [--dll FILE] DUMPS...
//                                the tables from those dumps, given in the
//                                order callgrind wrote them (report.h)
//   velko_bench --allocations    blocks taken per call from the host heap and
//                                from the C and C++ heap, by the plugin and by
//                                the host; fails when the plugin takes any
//
// The plugin's code is told from the host's by where the host is entered: in
// the callgrind dumps by the source files of the functions called (testhost/
// is the host), in the heap count by trampolines (trampolines.h).

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/callgrind_dump.h"
#include "bench/cases.h"
#include "bench/heap_count.h"
#include "bench/report.h"
#include "bench/trampolines.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(tag) ((void)(tag))
#endif

namespace {

constexpr int kCalls = 1000;
constexpr int kAllocationCalls = 100;

int Instructions() {
    bench::Bench bench;
    // Collection ran only inside the plugin's start-up so far (run.sh names
    // its functions), so the first dump holds it alone.
    const std::string startup = bench::DumpTag("Start-up (query, load, 39 registrations)", 1, 0, 0);
    CALLGRIND_DUMP_STATS_AT(startup.c_str());
    bench.host.SetRecording(false);
    for (const bench::Case& c : bench.cases) {
        if (!c.measured) continue;
        IFunction* function = bench.host.Function(c.function);
        bench.Run(c, function);  // first-call costs (symbol binding, interning) stay out
        CALLGRIND_ZERO_STATS;
        for (int i = 0; i < kCalls; ++i) bench.Run(c, function);
        const std::string tag = bench::DumpTag(c.label, kCalls, c.effects, c.floor);
        CALLGRIND_DUMP_STATS_AT(tag.c_str());
    }
    const auto measured = std::count_if(bench.cases.begin(), bench.cases.end(), [](const bench::Case& c) { return c.measured; });
    std::printf("velko_bench: start-up and %td cases of %d calls each\n", measured, kCalls);
    return 0;
}

int Allocations() {
    if (!bench::HeapCounted()) {
        std::printf("velko_bench: the heap is not counted in a sanitizer build\n");
        return 0;
    }
    bench::Bench bench;
    bench::MarkHostEntries(bench.host);
    std::printf("Heap blocks per call: asked of the host heap (HostHeapAllocate), taken from the C/C++ heap\n"
                "by the plugin's code, and by the simulated host's own code:\n");
    std::printf("%-36s %6s %18s %14s %14s\n", "function", "calls", "HostHeapAllocate", "plugin", "simulated host");
    bool clean = true;
    for (const bench::Case& c : bench.cases) {
        IFunction* function = bench.host.Function(c.function);
        bench::MarkPluginEntry(function);
        bench.Run(c, function);
        bench.host.ClearCalls();
        bench::Counts() = {};
        for (int i = 0; i < kAllocationCalls; ++i) bench.Run(c, function);
        // The host's allocation routine is entered through its own trampoline,
        // so its recording is the host's; a call of it is the plugin's request.
        const double hostHeap = static_cast<double>(bench.host.CountCalls("HostHeapAllocate")) / kAllocationCalls;
        const double plugin = static_cast<double>(bench::Counts().plugin) / kAllocationCalls;
        const double own = static_cast<double>(bench::Counts().host) / kAllocationCalls;
        const bool allocates = hostHeap > 0 || plugin > 0;
        std::printf("%-36s %6d %18.2f %14.2f %14.2f%s\n", c.label.c_str(), kAllocationCalls, hostHeap, plugin, own,
                    allocates ? "  UNEXPECTED" : "");
        if (allocates) clean = false;
    }
    std::printf("%s\n", clean ? "No call path of the plugin takes a heap block." : "A call path takes a heap block.");
    const std::vector<std::string> violations = bench.host.Violations();
    for (const std::string& v : violations) std::printf("host: %s\n", v.c_str());
    return clean && violations.empty() ? 0 : 1;
}

int Report(int argc, char** argv) {
    std::string dll;
    std::vector<bench::Split> splits;
    bench::DumpNames names;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--dll" && i + 1 < argc) {
            dll = argv[++i];
            continue;
        }
        bench::Split s;
        if (bench::ReadDump(argv[i], names, s)) splits.push_back(s);
    }
    return bench::PrintReport(splits, dll);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--instructions") return Instructions();
    if (mode == "--allocations") return Allocations();
    if (mode == "--report") return Report(argc - 2, argv + 2);
    std::fprintf(stderr, "usage: velko_bench --instructions | --allocations | --report [--dll FILE] DUMPS...\n");
    return 2;
}
