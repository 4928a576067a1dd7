// vm_bench: the interpreter of compiled scripts against Lua 5.4 (Debian's
// lua5.4, the reference small interpreter) on the same loop-heavy work,
// side by side in one run: a 100,000-iteration While summing and indexing
// an Int array, string building, nested calls, a float loop. Each side runs
// each workload five times and keeps its fastest run, timed around the work
// alone (Lua with os.clock, the interpreter with a steady clock around the
// call), so neither start-up counts. Prints one row per workload and the
// ratio of the totals. Workloads named on the command line run alone (for a
// profiler: `vm_bench Calls`).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "assembler.h"
#include "machine.h"

namespace {

// The workloads as the editor's compiler lays out their source, e.g.
//   Int Function ArraySum() Global
//     Int[] a = new Int[100]
//     Int i = 0
//     Int sum = 0
//     While i < 100000
//       a[i % 100] = i
//       sum = (sum + a[i % 100]) % 1000003
//       i += 1
//     EndWhile
//     Return sum
//   EndFunction
constexpr const char* kScript = R"(
.script Bench
.function ArraySum Int global
.local Int[] a
.local Int i
.local Int sum
.local Int ::t0
.local Int ::t1
.local Bool ::b
array_create a 100
assign i 0
assign sum 0
cond:
cmp_lt ::b i 100000
jmpf ::b done
imod ::t0 i 100
array_setelement a ::t0 i
imod ::t0 i 100
array_getelement ::t1 a ::t0
iadd ::t1 sum ::t1
imod sum ::t1 1000003
iadd i i 1
jmp cond
done:
return sum
.end
.function Strings Int global
.local String s
.local Int i
.local Int n
.local String ::s0
.local Int ::t0
.local Bool ::b
assign s ""
assign i 0
assign n 0
cond:
cmp_lt ::b i 100000
jmpf ::b done
cast ::s0 i
strcat s s ::s0
strcat s s ","
imod ::t0 i 100
cmp_eq ::b ::t0 99
jmpf ::b next
iadd n n 1
assign s ""
next:
iadd i i 1
jmp cond
done:
return n
.end
.function Add Int global
.param Int a
.param Int b
.local Int ::t0
iadd ::t0 a b
return ::t0
.end
.function Twice Int global
.param Int x
.local Int ::t0
callstatic Bench Add ::t0 x x
return ::t0
.end
.function Calls Int global
.local Int i
.local Int sum
.local Int ::t0
.local Bool ::b
assign i 0
assign sum 0
cond:
cmp_lt ::b i 100000
jmpf ::b done
callstatic Bench Twice ::t0 i
iadd ::t0 sum ::t0
imod sum ::t0 1000003
iadd i i 1
jmp cond
done:
return sum
.end
.function Floats Float global
.local Float f
.local Int i
.local Float ::f0
.local Bool ::b
assign f 0.0
assign i 0
cond:
cmp_lt ::b i 100000
jmpf ::b done
cast ::f0 i
fmul ::f0 ::f0 0.5
fadd f f ::f0
fdiv f f 1.0001
iadd i i 1
jmp cond
done:
return f
.end
)";

constexpr const char* kLua = R"(
local function ArraySum()
  local a = {}
  for k = 0, 99 do a[k] = 0 end
  local i, sum = 0, 0
  while i < 100000 do
    a[i % 100] = i
    sum = (sum + a[i % 100]) % 1000003
    i = i + 1
  end
  return sum
end
local function Strings()
  local s, i, n = "", 0, 0
  while i < 100000 do
    s = s .. tostring(i)
    s = s .. ","
    if i % 100 == 99 then
      n = n + 1
      s = ""
    end
    i = i + 1
  end
  return n
end
local function Add(a, b) return a + b end
local function Twice(x) return Add(x, x) end
local function Calls()
  local i, sum = 0, 0
  while i < 100000 do
    sum = (sum + Twice(i)) % 1000003
    i = i + 1
  end
  return sum
end
local function Floats()
  local f, i = 0.0, 0
  while i < 100000 do
    f = (f + i * 0.5) / 1.0001
    i = i + 1
  end
  return f
end
for _, w in ipairs({{"ArraySum", ArraySum}, {"Strings", Strings}, {"Calls", Calls}, {"Floats", Floats}}) do
  local best, result = math.huge, nil
  for _ = 1, 5 do
    local t = os.clock()
    result = w[2]()
    best = math.min(best, os.clock() - t)
  end
  print(w[1], best, result)
end
)";

struct Quiet : vm::Host {
    bool Native(const vm::NativeCall&, vm::Value&) override { return false; }
    void Report(const vm::Message& m) override { std::fprintf(stderr, "vm_bench: %s\n", m.text.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names = {"ArraySum", "Strings", "Calls", "Floats"};
    if (argc > 1) names.assign(argv + 1, argv + argc);
    const std::string luaPath = "vm_bench.lua";
    std::ofstream(luaPath) << kLua;
    std::map<std::string, std::pair<double, std::string>> lua;
    FILE* pipe = popen(("lua5.4 " + luaPath).c_str(), "r");
    if (!pipe) {
        std::fprintf(stderr, "vm_bench: cannot run lua5.4 (tools/install-deps.sh installs it)\n");
        return 1;
    }
    char name[64], result[64];
    double seconds = 0;
    while (std::fscanf(pipe, "%63s %lf %63s", name, &seconds, result) == 3) lua[name] = {seconds, result};
    if (pclose(pipe) != 0 || lua.size() != 4) {
        std::fprintf(stderr, "vm_bench: lua5.4 did not run the workloads (tools/install-deps.sh installs it)\n");
        return 1;
    }
    std::remove(luaPath.c_str());

    Quiet host;
    vm::Machine machine(host);
    machine.Load(pexfile::Read(vmtest::Assemble(kScript).at(0).bytes));
    double vmTotal = 0, luaTotal = 0;
    std::printf("%-10s %14s %14s %8s   %s\n", "workload", "interpreter ms", "lua5.4 ms", "ratio", "results");
    for (const std::string& w : names) {
        if (!lua.count(w)) {
            std::fprintf(stderr, "vm_bench: no workload named %s\n", w.c_str());
            return 1;
        }
        double best = 1e9;
        vm::RunResult r;
        for (int k = 0; k < 5; ++k) {
            const auto start = std::chrono::steady_clock::now();
            r = machine.CallStatic("Bench", w, {});
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        const auto& [luaSeconds, luaResult] = lua[w];
        vmTotal += best;
        luaTotal += luaSeconds;
        std::printf("%-10s %14.2f %14.2f %8.2f   %s / %s\n", w.c_str(), best * 1000, luaSeconds * 1000, best / luaSeconds,
                    vm::Text(r.value).c_str(), luaResult.c_str());
    }
    std::printf("%-10s %14.2f %14.2f %8.2f\n", "total", vmTotal * 1000, luaTotal * 1000, vmTotal / luaTotal);
    return 0;
}
