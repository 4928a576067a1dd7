// The DLL's own figures: velko_dll_bench loads VelkoToolsPluginScript.dll
// under wine (or on Windows) into the simulated host, makes the bench's cases
// (cases.h) through slot 22 and counts, by single-stepping each call
// (step_counter.h), the instructions that run inside the DLL's image: the
// plugin's code and the C runtime linked into it (pow), not the host's
// routines it calls. Each case is counted over several calls, which must all
// count the same.
//
//   velko_dll_bench [--map FILE] [--functions] [--calls N] [--case TEXT]
//
// --map names the linker's map of the DLL, to split each figure into the
// plugin's own code and the C runtime's; --functions then lists, per case,
// the instructions of each function of the DLL. --case keeps the cases whose
// label starts with TEXT.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/cases.h"
#include "bench/dll_map.h"
#include "bench/floors.h"
#include "bench/step_counter.h"
#include "plugin/identity.h"

extern "C" void velko_fixture_loop(std::uint32_t n);
extern "C" const char velko_fixtures_begin[], velko_fixtures_end[];

namespace {

struct Options {
    std::string map;
    bool functions = false;
    int calls = 10;
    std::string only;
};

struct CaseCall {
    bench::Bench* bench;
    const bench::Case* c;
    IFunction* function;
};

void RunCase(void* context) {
    const auto* call = static_cast<CaseCall*>(context);
    call->bench->Run(*call->c, call->function);
}

struct Figure {
    std::string label;
    int floor = 0;
    std::uint32_t effects = 0;
    std::uint64_t dll = 0;
    std::uint64_t runtime = 0;  // of `dll`, the C runtime's (with --map)
    bool steady = true;         // every call counted the same
    std::map<std::string, std::uint64_t> byFunction;
};

// The counter's own check before any figure: a loop of known length.
bool CounterHolds() {
    const auto begin = reinterpret_cast<std::uintptr_t>(velko_fixtures_begin);
    const bench::CodeRange fixtures{begin, static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(velko_fixtures_end) - begin)};
    std::uint32_t n = 100;
    const bench::StepCount count =
        bench::CountSteps([](void* n) { velko_fixture_loop(*static_cast<std::uint32_t*>(n)); }, &n, fixtures);
    if (count.inRange == 2 * n + 2) return true;
    std::fprintf(stderr, "velko_dll_bench: the counter counted %llu instructions in a loop of %llu\n",
                 static_cast<unsigned long long>(count.inRange), static_cast<unsigned long long>(2 * n + 2));
    return false;
}

int Run(const Options& options) {
    if (!CounterHolds()) return 1;
    bench::DllMap map;
    if (!options.map.empty()) {
        std::string error;
        if (!bench::ReadDllMap(options.map, map, error)) {
            std::fprintf(stderr, "velko_dll_bench: %s\n", error.c_str());
            return 1;
        }
    }
    bench::Bench bench;
    const std::string dllName = std::string(kPluginName) + ".dll";
    const bench::CodeRange image = bench::ModuleImage(dllName.c_str());
    if (image.size == 0) {
        std::fprintf(stderr, "velko_dll_bench: %s is not loaded\n", dllName.c_str());
        return 1;
    }
    bench.host.SetRecording(false);

    std::vector<Figure> figures;
    std::vector<std::uint32_t> perOffset, sum;
    for (const bench::Case& c : bench.cases) {
        if (!c.measured || c.label.rfind(options.only, 0) != 0) continue;
        CaseCall call{&bench, &c, bench.host.Function(c.function)};
        RunCase(&call);  // first-call costs stay out
        Figure figure;
        figure.label = c.label;
        figure.floor = c.floor;
        figure.effects = c.effects;
        sum.assign(image.size, 0);
        for (int i = 0; i < options.calls; ++i) {
            const bench::StepCount count = bench::CountSteps(RunCase, &call, image, &perOffset);
            if (i == 0) figure.dll = count.inRange;
            if (count.inRange != figure.dll) figure.steady = false;
            for (std::size_t at = 0; at < sum.size(); ++at) sum[at] += perOffset[at];
        }
        if (!map.pieces.empty()) {
            for (std::size_t at = 0; at < sum.size(); ++at) {
                if (sum[at] == 0) continue;
                const bench::CodePiece* piece = map.At(static_cast<std::uint32_t>(map.imageBase + at));
                const std::string name = piece ? piece->name : "(outside the map's code)";
                figure.byFunction[name] += sum[at];
                if (!piece || !piece->plugin) figure.runtime += sum[at];
            }
            figure.runtime /= static_cast<std::uint64_t>(options.calls);
            for (auto& [name, count] : figure.byFunction) count /= static_cast<std::uint64_t>(options.calls);
        }
        figures.push_back(std::move(figure));
    }

    std::printf("Instructions per call inside %s (single-stepped through slot 22 under the simulated\n"
                "host, %d calls per case): DLL = every instruction in the DLL's image, the C runtime linked\n"
                "into it included; floor = the least the plugin's side can do (bench/floors.h)\n",
                dllName.c_str(), options.calls);
    const bool split = !map.pieces.empty();
    std::printf("%-36s %8s %8s %7s%s\n", "function", "DLL", "floor", "ratio", split ? "  C runtime" : "");
    bool steady = true;
    for (const Figure& f : figures) {
        std::printf("%-36s %8llu %8d %7.2f", f.label.c_str(), static_cast<unsigned long long>(f.dll), f.floor,
                    static_cast<double>(f.dll) / f.floor);
        if (split) std::printf("  %9llu", static_cast<unsigned long long>(f.runtime));
        std::printf("%s\n", f.steady ? "" : "  (calls counted differently)");
        steady = steady && f.steady;
    }

    const bool merges = std::any_of(figures.begin(), figures.end(), [](const Figure& f) { return f.effects != 0; });
    if (merges) std::printf("\nMergeSpells inside the DLL by merged effects:\n");
    if (merges) std::printf("%8s %14s %18s\n", "effects", "per call", "per added effect");
    const Figure* previous = nullptr;
    for (const Figure& f : figures) {
        if (f.effects == 0) continue;
        std::printf("%8u %14llu", f.effects, static_cast<unsigned long long>(f.dll));
        if (previous)
            std::printf(" %18.1f", (static_cast<double>(f.dll) - static_cast<double>(previous->dll)) /
                                       (f.effects - previous->effects));
        std::printf("\n");
        previous = &f;
    }

    // One merged effect is where the C runtime's pow weighs most: its
    // excess over the floor's powers (glibc's, floors.h) beside the row's
    // excess over 1.5 times its floor.
    for (const Figure& f : figures) {
        if (f.effects != 1 || !split) continue;
        std::printf("\n%s: %llu, %.1f over 1.5 x the floor (%.1f); the C runtime's pow %llu, %d over the\n"
                    "floor's %d for its two calls\n",
                    f.label.c_str(), static_cast<unsigned long long>(f.dll), static_cast<double>(f.dll) - 1.5 * f.floor,
                    1.5 * f.floor, static_cast<unsigned long long>(f.runtime),
                    static_cast<int>(f.runtime) - bench::floor::kTwoPowers, bench::floor::kTwoPowers);
    }

    if (options.functions && split) {
        for (const Figure& f : figures) {
            std::printf("\n%s, by function of the DLL:\n", f.label.c_str());
            for (const auto& [name, count] : f.byFunction)
                std::printf("%8llu  %s\n", static_cast<unsigned long long>(count), name.c_str());
        }
    }
    return steady ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--map" && i + 1 < argc) {
            options.map = argv[++i];
        } else if (arg == "--functions") {
            options.functions = true;
        } else if (arg == "--calls" && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            options.calls = std::atoi(argv[++i]);
        } else if (arg == "--case" && i + 1 < argc) {
            options.only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: velko_dll_bench [--map FILE] [--functions] [--calls N] [--case TEXT]\n");
            return 2;
        }
    }
    return Run(options);
}
