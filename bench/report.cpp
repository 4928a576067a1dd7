// Prints the benchmark's tables from the cases' callgrind dumps.
#include "bench/report.h"

#include <sys/stat.h>

#include <cstdio>

namespace bench {

int PrintReport(const std::vector<Split>& splits, const std::string& dll) {
    // Reached also when files were given but ReadDump accepted none of them.
    if (splits.empty()) {
        std::fprintf(stderr, "velko_bench: no case dumps among the files given\n");
        return 1;
    }
    std::printf("Instructions per call inside slot 22 (callgrind, Ir); own = the plugin's, floor = the least\n"
                "the plugin's side can do (bench/floors.h):\n");
    std::printf("%-36s %6s %10s %10s %10s %8s %7s\n", "function", "calls", "total", "own", "host", "floor", "ratio");
    for (const Split& s : splits) {
        // Dumps without a floor, such as the start-up's, are left for the last loop; here they
        // would make the ratio divide by zero.
        if (s.floor == 0) continue;
        // The division relies on ReadDump accepting only dumps with calls above 0. For 1000 calls,
        // a total of 150000 with 50000 in the host gives 150.0, 100.0 own and, at a floor of 80, a
        // ratio of 1.25.
        const double n = static_cast<double>(s.calls);
        std::printf("%-36s %6ld %10.1f %10.1f %10.1f %8d %7.2f\n", s.label.c_str(), s.calls,
                    static_cast<double>(s.total) / n, s.Own(), static_cast<double>(s.host) / n, s.floor,
                    s.Own() / s.floor);
    }

    std::printf("\nMergeSpells, the plugin's own instructions by merged effects:\n");
    std::printf("%8s %14s %12s %18s\n", "effects", "own per call", "per effect", "per added effect");
    const Split* previous = nullptr;
    for (const Split& s : splits) {
        if (s.effects == 0) continue;
        std::printf("%8u %14.1f %12.1f", s.effects, s.Own(), s.Own() / s.effects);
        // Subtracting the previous row cancels the cost that does not depend on size: 600 at 1
        // effect and 1320 at 10 give 720 / 9 = 80.0, where the plain average says 132.0. The
        // counts are unsigned, so rows must come in rising order.
        if (previous) std::printf(" %18.1f", (s.Own() - previous->Own()) / (s.effects - previous->effects));
        std::printf("\n");
        previous = &s;
    }

    for (const Split& s : splits) {
        if (s.floor != 0) continue;
        // Printed undivided, which suits the start-up because its tag says 1 call.
        std::printf("\n%s: %.0f instructions, %.0f of them the plugin's own (the C runtime's file calls\n"
                    "included), %.0f in the host\n",
                    s.label.c_str(), static_cast<double>(s.total), static_cast<double>(s.total - s.host),
                    static_cast<double>(s.host));
    }

    if (!dll.empty()) {
        // A failed stat only changes the text; the exit code stays 0.
        struct stat file {};
        if (stat(dll.c_str(), &file) == 0) {
            std::printf("\nThe DLL (%s): %lld bytes, %.1f KB\n", dll.c_str(), static_cast<long long>(file.st_size),
                        static_cast<double>(file.st_size) / 1024.0);
        } else {
            std::printf("\nThe DLL (%s): not found\n", dll.c_str());
        }
    }
    return 0;
}

}  // namespace bench
