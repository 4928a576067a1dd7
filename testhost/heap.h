#pragma once
// The simulated host's heap: the blocks it hands out, numbered and counted,
// and the refusals the fault plan makes it answer.

#include <cstddef>
#include <cstdint>
#include <set>

#include "testhost/call_log.h"
#include "testhost/host_part.h"

namespace testhost {

class HostHeap : public virtual CallLog {
public:
    // Who asks the heap: the plugin's requests follow the fault plan; the
    // host's own (class infos, a native function's parameter table) are
    // numbered and counted like every request but never refused.
    enum class Requester { kPlugin, kHost };
    void* Allocate(std::uint32_t size, Requester requester = Requester::kPlugin);
    void Free(void* block);
    std::size_t LiveBlocks() const;
    bool IsLiveBlock(const void* block) const;

protected:
    HostHeap() = default;

    std::set<const void*> blocks_;
    long allocations_ = 0;
    long allocationRequests_ = 0;
};

}  // namespace testhost
