// The trampolines: each raises its counter, calls its target with the
// caller's arguments in place (the target pops them or not, as its
// convention says), lowers the counter and returns to the caller.
#include "bench/trampolines.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/addresses.h"
#include "host/script_vm.h"
#include "script/native_function.h"
#include "testhost/facts.h"
#include "testhost/routine_thunk.h"

namespace {
// Upper bound on routed host entries: the fixed-address routines, the registry's slots and the
// handle policy's slots draw on it together, and MarkHostEntries exits when it runs out.
constexpr int kHostTrampolines = 80;
constexpr int kPluginTrampolines = 16;
// Stride between trampolines, set by .p2align 5 in the asm. The five memory instructions take 6
// bytes each and ret takes 1, so 31 of 32 bytes are used; one more instruction would double the
// stride and break the address arithmetic below.
constexpr int kTrampolineBytes = 32;
}  // namespace

// Host entries do not nest through the trampolines, and slot 22 does not
// either, so one saved return address per kind suffices.
extern "C" {
std::uint32_t velko_bench_in_plugin = 0;
std::uint32_t velko_bench_host_depth = 0;
// The return address is parked here, not on the stack, so that the target finds its arguments
// right above its own return address. A nested entry of the same kind would overwrite it.
std::uint32_t velko_bench_host_return = 0;
std::uint32_t velko_bench_plugin_return = 0;
const void* velko_bench_host_targets[kHostTrampolines];
const void* velko_bench_plugin_targets[kPluginTrampolines];
extern char velko_bench_host_trampolines[];
extern char velko_bench_plugin_trampolines[];
}

// After the call the saved address is pushed wherever the target left the stack pointer, which
// serves callee-pop and caller-pop conventions alike. Nothing here touches eax, edx or the FPU
// stack, so results pass through.
#define VELKO_TRAMPOLINES(name, count, counter, saved, targets) \
    ".text\n"                                                    \
    ".p2align 5\n"                                               \
    ".globl " name "\n" name ":\n"                               \
    ".set velko_bench_i, 0\n"                                    \
    ".rept " #count "\n"                                         \
    "  incl " counter "\n"                                       \
    "  popl " saved "\n"                                         \
    "  call *" targets " + 4 * velko_bench_i\n"                  \
    "  decl " counter "\n"                                       \
    "  pushl " saved "\n"                                        \
    "  ret\n"                                                    \
    "  .p2align 5\n"                                             \
    ".set velko_bench_i, velko_bench_i + 1\n"                    \
    ".endr\n"
// The count is stringized into .rept, so it must be a literal; a constant's name would reach the
// assembler as text.
asm(VELKO_TRAMPOLINES("velko_bench_host_trampolines", 80, "velko_bench_host_depth", "velko_bench_host_return",
                      "velko_bench_host_targets"));
asm(VELKO_TRAMPOLINES("velko_bench_plugin_trampolines", 16, "velko_bench_in_plugin", "velko_bench_plugin_return",
                      "velko_bench_plugin_targets"));
static_assert(kHostTrampolines == 80 && kPluginTrampolines == 16, "the counts in the asm above");

namespace bench {
namespace {
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "velko_bench: %s\n", what);
    std::exit(2);
}
}  // namespace

// Call once per process: numbering restarts at 0 on each call and would overwrite targets already
// in use.
void MarkHostEntries(testhost::Host& host) {
    int next = 0;
    // Stores the target before handing out the trampoline's address, so no installed trampoline
    // lacks one. The first entry gets offset 0, the second 32.
    auto route = [&](const void* target) -> const void* {
        if (next >= kHostTrampolines) Fail("more host entries than trampolines");
        velko_bench_host_targets[next] = target;
        return velko_bench_host_trampolines + kTrampolineBytes * next++;
    };
    for (std::uintptr_t address : host::kRoutineAddresses) {
        const void* target = testhost::RoutineThunkTarget(address);
        if (!target) Fail("no routine thunk at a fixed address");
        testhost::WriteRoutineThunk(address, route(target));
        __builtin___clear_cache(reinterpret_cast<char*>(address),
                                reinterpret_cast<char*>(address + testhost::kRoutineThunkBytes));
    }
    auto slots = [&](const void* vtable, std::size_t count) {
        // Patches the table in place, so every object sharing it is routed.
        auto** slot = const_cast<const void**>(static_cast<const void* const*>(vtable));
        for (std::size_t i = 0; i < count; ++i) slot[i] = route(slot[i]);
    };
    slots(host.Registry()->vtbl, kScriptRegistrySlots);
    slots(host.Policy()->vtbl, kHandlePolicySlots);
}

void MarkPluginEntry(IFunction* function) {
    static const void* tables[kPluginTrampolines][testhost::function_at::kSlots];
    static IFunction* marked[kPluginTrampolines];
    static int next = 0;
    // Cases may share a function. Marking it twice would chain two plugin trampolines and lose the
    // outer return address.
    for (int i = 0; i < next; ++i)
        if (marked[i] == function) return;
    if (next >= kPluginTrampolines) Fail("more measured functions than trampolines");
    const void* const* original;
    std::memcpy(&original, function, sizeof original);
    std::memcpy(tables[next], original, sizeof tables[next]);
    velko_bench_plugin_targets[next] = tables[next][testhost::function_at::kDispatchSlot];
    tables[next][testhost::function_at::kDispatchSlot] = velko_bench_plugin_trampolines + kTrampolineBytes * next;
    const void* const* copy = tables[next];
    // Only this object switches to the copied table; others of its class keep theirs. The copy is
    // static because the object points to it from now on.
    std::memcpy(static_cast<void*>(function), &copy, sizeof copy);
    marked[next++] = function;
}

}  // namespace bench
