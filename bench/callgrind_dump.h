#pragma once
// Reads one callgrind dump of the benchmark: the case it holds (from the dump's
// tag) and its instructions, split into the plugin's own and the host's.

#include <cstdint>
#include <map>
#include <string>

namespace bench {

// Every instruction of the dump, and the part spent in host code: the
// inclusive cost of every call from a function of the plugin's sources into a
// function of the host's.
struct Split {
    std::string label;
    long calls = 0;
    std::uint32_t effects = 0;
    int floor = 0;  // 0: none written for this dump
    unsigned long long total = 0;
    unsigned long long host = 0;

    double Own() const { return static_cast<double>(total - host) / static_cast<double>(calls); }
};

// The dump's tag as the benchmark writes it: "label|calls|effects|floor".
std::string DumpTag(const std::string& label, long calls, std::uint32_t effects, int floor);

// Callgrind names objects, files and functions once per run: a dump refers
// back to names an earlier dump of the same run defined. One table serves the
// dumps of a run, read in the order they were written.
struct DumpNames {
    std::map<std::string, std::string> objects, files, functions;
};

// False when the file is no dump of a case.
bool ReadDump(const std::string& path, DumpNames& names, Split& out);

}  // namespace bench
