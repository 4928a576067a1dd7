// The simulated host as a whole: the one instance, its installation, the
// return to a fresh state between tests, and the counts compared around a call.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "testhost/facts.h"
#include "testhost/sim.h"
#include "testhost/vm_records.h"

namespace testhost {

void InstallAtFixedAddresses(Host& host);  // sim_routines.cpp

// The first call builds and installs the host inside the initialisation of a function-local
// static, which runs once even when threads race. Install must not reach Get, which would re-enter
// that initialisation, so it hands itself on by reference.
Host& Host::Get() {
    static Host* host = [] {
        auto* h = new Host();
        h->Install();
        return h;
    }();
    return *host;
}

Host::Host() = default;

void Host::Install() {
    InstallAtFixedAddresses(*this);
    MakeClassInfos();
}

// Heap blocks other than the identities', the class infos and the added functions outlive a reset.
void Host::Reset() {
    std::vector<ScriptObjectIdentity*> identities;
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
        violations_.clear();
        faults_ = FaultPlan{};
        identities.assign(identities_.begin(), identities_.end());
        bound_.clear();
        identities_.clear();
        for (ScriptArrayObject* a : arrays_) std::free(a);
        arrays_.clear();
        forms_.clear();
        blockStorage_.clear();
        formByHandle_.clear();
        handleRefs_.clear();
        allocations_ = 0;
        allocationRequests_ = 0;
    }
    // Free takes the lock itself, so it runs on a copied list. The class is read out of the
    // identity, so its count drops before the block goes.
    for (ScriptObjectIdentity* identity : identities) {
        if (ScriptClassInfo* ci = ClassOf(identity)) __atomic_sub_fetch(ClassRefCount(ci), 1, __ATOMIC_SEQ_CST);
        Free(identity);
    }
    std::memset(manager_, 0, manager_at::kSize);
    {
        std::lock_guard lock(mutex_);
        for (auto& [type, ci] : classes_) *ClassRefCount(ci) = 1;
    }
    // Text pointers got from Intern end here unless a class info or added function names them.
    DropUnnamedStrings();
}

Balance Host::TakeBalance() const {
    std::lock_guard lock(mutex_);
    Balance b;
    b.liveBlocks = blocks_.size();
    b.liveArrays = arrays_.size();
    for (const ScriptObjectIdentity* identity : identities_)
        b.identityWords[identity] = __atomic_load_n(LockWordOf(identity), __ATOMIC_SEQ_CST);
    // HandleRefSlot creates an entry on first use, so a handle retained and released stays behind
    // at 0. Skipping it makes that balance equal one taken before.
    for (const auto& [handle, refs] : handleRefs_)
        if (refs != 0) b.handleRefs[handle] = refs;
    for (const auto& [type, ci] : classes_) b.classRefs[type] = __atomic_load_n(ClassRefCount(ci), __ATOMIC_SEQ_CST);
    for (const ScriptArrayObject* array : arrays_) b.arrayRefs[array] = *ArrayRefCount(array);
    for (const auto& [handle, identity] : bound_) b.bindings[handle] = identity;
    return b;
}

}  // namespace testhost
