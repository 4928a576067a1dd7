// The simulated host's heap and the refusals a fault plan makes it answer,
// and its string cache.

#include <cstdlib>
#include <cstring>

#include "testhost/heap.h"
#include "testhost/string_cache.h"

namespace testhost {

// Every request is numbered, the host's own too, so that a plan's request
// numbers count what the plugin sees; only the plugin's may be refused.
void* HostHeap::Allocate(std::uint32_t size, Requester requester) {
    std::lock_guard lock(mutex_);
    const long request = allocationRequests_++;
    if (requester == Requester::kPlugin) {
        if (faults_.heapRefuseAt.count(request)) return nullptr;
        if (faults_.heapRefuseAfter >= 0 && allocations_ >= faults_.heapRefuseAfter) return nullptr;
    }
    ++allocations_;
    void* block = std::calloc(1, size ? size : 1);
    if (faults_.heapFill) std::memset(block, faults_.heapFill, size);
    blocks_.insert(block);
    return block;
}

void HostHeap::Free(void* block) {
    std::lock_guard lock(mutex_);
    if (!block) return;
    if (!blocks_.erase(block)) {
        Violation("free of a block the heap did not hand out");
        return;
    }
    std::free(block);
}

std::size_t HostHeap::LiveBlocks() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

bool HostHeap::IsLiveBlock(const void* block) const {
    std::lock_guard lock(mutex_);
    return blocks_.count(block) != 0;
}

const char* StringCache::Intern(std::string_view text) {
    std::lock_guard lock(mutex_);
    auto it = strings_.find(text);
    if (it == strings_.end()) it = strings_.emplace(text).first;
    return it->c_str();
}

bool StringCache::IsCached(const void* text) const {
    std::lock_guard lock(mutex_);
    for (const std::string& s : strings_)
        if (s.c_str() == text) return true;
    return false;
}

std::size_t StringCache::InternedStrings() const {
    std::lock_guard lock(mutex_);
    return strings_.size();
}

}  // namespace testhost
