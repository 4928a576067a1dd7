#pragma once
// The simulated host: the game's side of every interface the plugin uses,
// installed at the game's fixed addresses. It keeps the heap, the string
// cache, value cells, argument lists, the script registry with its class
// infos, the handle policy, object identities, script arrays and forms, and it
// records every routine and slot the plugin calls so tests can check calls,
// counts and order.
//
// One host per process (the addresses are fixed); Host::Get() installs it.
// Its parts have headers of their own, gathered here: call_log.h, heap.h,
// string_cache.h, form_store.h, class_registry.h, identities.h,
// value_cells.h (each sharing host_part.h), and the records it shares with tests: records.h,
// fault_plan.h, balance.h, argument_list.h.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "host/script_vm.h"
#include "testhost/argument_list.h"
#include "testhost/balance.h"
#include "testhost/call_log.h"
#include "testhost/class_registry.h"
#include "testhost/facts.h"
#include "testhost/fault_plan.h"
#include "testhost/form_store.h"
#include "testhost/heap.h"
#include "testhost/identities.h"
#include "testhost/records.h"
#include "testhost/string_cache.h"
#include "testhost/value_cells.h"

struct TESForm;
struct PersistentFormManager;

namespace testhost {

// The host is its parts (each a virtual base sharing HostPart's one lock and
// fault plan) and what spans them: the script call, the persistent-form
// manager, the counts and the return to a fresh state.
class Host : public virtual CallLog,
             public virtual HostHeap,
             public virtual StringCache,
             public virtual FormStore,
             public virtual ClassRegistry,
             public virtual IdentityTable,
             public virtual ValueCells {
public:
    static Host& Get();

    // Back to a fresh host: no forms, blocks, identities, arrays, calls,
    // violations or faults; class info counts as at start. Added function
    // objects and heap blocks stay (DestroyAddedFunctions gives those back);
    // what a test took is checked with Violations, LiveBlocks and TakeBalance.
    void Reset();

    // ---- balance ----
    Balance TakeBalance() const;
    CountsDigest TakeDigest() const;

    // ---- calls ----
    struct DispatchResult {
        bool answered = false;
        ScriptValue result{};
    };
    // Runs slot 22 of the function with the arguments, as the VM does. The
    // result cell starts as `initialResult`; the caller owns the returned cell.
    DispatchResult Dispatch(IFunction* function, std::vector<ScriptValue> args,
                            ScriptValue initialResult = NoneCell(), std::uint32_t base = 3);

    // ---- persistent forms ----
    PersistentFormManager* Manager();
    void SetEnchantmentLists(const std::vector<std::pair<const void*, std::int32_t>>& weapon,
                             const std::vector<std::pair<const void*, std::int32_t>>& armor);

private:
    Host();
    void Install();

    PersistentFormManager* manager_ = nullptr;

    friend struct Installer;
};

}  // namespace testhost
