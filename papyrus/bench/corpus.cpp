// Writes the bench's corpus: N scripts of about 200 lines each, with
// properties of every kind, variables, states, loops, conditions and calls
// into the tests' declaration files, each script a little different.
// Usage: velko_pex_corpus <folder> [count]
//        velko_pex_corpus --compile <imports folder> [count] [threads]
// The second form compiles the same corpus in memory, with no file read or
// written, on one thread and on the given number, and prints scripts per
// second for each: the compiler's own speed, apart from the file system.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "compile.h"
#include "library.h"

namespace {

std::string Script(int n) {
    const std::string name = "Corpus" + std::to_string(n);
    std::string s = "Scriptname " + name + " extends Quest Conditional\n{Generated script " + std::to_string(n) + ".}\n";
    s += "Import Utility\n";
    s += "Int Property Count = " + std::to_string(n % 17) + " Auto Conditional\n";
    s += "Float Property Rate = 1.5 AutoReadOnly\n";
    s += "Actor Property Target Auto\n";
    s += "String label = \"corpus\"\n";
    s += "Int[] history\n";
    s += "Int Property Doubled\n  Int Function Get()\n    Return Count * 2\n  EndFunction\n"
         "  Function Set(Int value)\n    Count = value / 2\n  EndFunction\nEndProperty\n";
    for (int f = 0; f < 9; ++f) {
        const std::string fn = "Step" + std::to_string(f);
        s += "Int Function " + fn + "(Int a, Float b = 2.0, Bool c = True)\n";
        s += "  Int total = a\n";
        s += "  Int i = 0\n";
        s += "  While i < a + " + std::to_string(f + 1) + " && c\n";
        s += "    total += i * " + std::to_string(f + 2) + " - (total % 7)\n";
        s += "    If total > 1000\n      total = total / 2\n    ElseIf total < -5\n      total = -total\n"
             "    Else\n      total += Count\n    EndIf\n";
        s += "    i += 1\n  EndWhile\n";
        s += "  Float scaled = total * b + Rate\n";
        s += "  Debug.Trace(label + \" " + fn + " \" + scaled)\n";
        s += "  Return total\nEndFunction\n";
    }
    s += "Event OnUpdate()\n  history = new Int[16]\n  Int k = 0\n  While k < history.Length\n"
         "    history[k] = Step" + std::to_string(n % 9) + "(k, c = k % 2 == 0)\n    k += 1\n  EndWhile\n"
         "  If Target && !Target.IsDead()\n    Target.MoveTo(Target, afZOffset = 10.0)\n  EndIf\n"
         "  If history.Find(3) >= 0\n    GotoState(\"Busy\")\n  EndIf\n  Wait(0.5)\nEndEvent\n";
    s += "State Busy\n  Event OnUpdate()\n    Debug.Notification(\"busy \" + GetState())\n"
         "    Doubled = Count + 1\n    GotoState(\"\")\n  EndEvent\nEndState\n";
    return s;
}

}  // namespace

// Compiles every source on threads threads with one shared declaration
// cache, as one run does; returns the seconds taken, or -1 on a failure.
double CompileAll(const std::vector<std::string>& sources, const std::string& imports, unsigned threads) {
    pex::Library library({imports});
    pex::CompileSettings settings;
    settings.library = &library;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    auto work = [&] {
        for (std::size_t i; (i = next++) < sources.size();)
            if (!pex::Compile(sources[i], "Corpus" + std::to_string(i) + ".psc", settings).ok()) failed = true;
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return failed ? -1 : took.count();
}

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--compile") {
        const int count = argc > 3 ? std::atoi(argv[3]) : 1000;
        const unsigned threads = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 2;
        std::vector<std::string> sources;
        for (int n = 0; n < count; ++n) sources.push_back(Script(n));
        for (const unsigned t : {1u, threads}) {
            double best = -1;
            for (int round = 0; round < 3; ++round) {
                const double seconds = CompileAll(sources, argv[2], t);
                if (seconds < 0) {
                    std::cerr << "velko_pex_corpus: a script of the corpus did not compile\n";
                    return 1;
                }
                if (best < 0 || seconds < best) best = seconds;
            }
            std::cout << "in memory, " << t << " thread(s): " << count << " scripts in " << best << " s, "
                      << static_cast<long>(count / best) << " scripts per second\n";
        }
        return 0;
    }
    if (argc < 2) {
        std::cerr << "usage: velko_pex_corpus <folder> [count]\n";
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    long lines = 0;
    for (int n = 0; n < count; ++n) {
        const std::string text = Script(n);
        for (char c : text) lines += c == '\n';
        std::ofstream(std::string(argv[1]) + "/Corpus" + std::to_string(n) + ".psc", std::ios::binary) << text;
    }
    std::cout << count << " scripts, " << lines / count << " lines each on average\n";
    return 0;
}
