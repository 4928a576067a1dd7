// The persistent-form manager's two enchantment lists, laid out for a test.

#include <algorithm>

#include "testhost/facts.h"
#include "testhost/sim.h"

namespace testhost {

// Writes each list as a block of form pointers with reference counts, and stores the block's
// address and entry count in the manager.
PersistentFormManager* Host::Manager() { return manager_; }

void Host::SetEnchantmentLists(const std::vector<std::pair<const void*, std::int32_t>>& weapon,
                               const std::vector<std::pair<const void*, std::int32_t>>& armor) {
    auto lay = [this](std::uint32_t listAt, const std::vector<std::pair<const void*, std::int32_t>>& entries) {
        const auto n = static_cast<std::uint32_t>(entries.size());
        // At least one entry is allocated, so an empty list has a valid address and a count of 0.
        std::uint8_t* block = NewBlock(manager_at::kEntrySize * std::max<std::uint32_t>(n, 1));
        for (std::uint32_t i = 0; i < n; ++i) {
            PutPtr(block, manager_at::kEntrySize * i, entries[i].first);
            PutU32(block, manager_at::kEntrySize * i + manager_at::kEntryRefs, static_cast<std::uint32_t>(entries[i].second));
        }
        PutPtr(manager_, listAt, block);
        // The count's offset is derived from the weapon list's layout and applied to the armor
        // list as well.
        PutU32(manager_, listAt + (manager_at::kWeaponCount - manager_at::kWeaponList), n);
    };
    lay(manager_at::kWeaponList, weapon);
    lay(manager_at::kArmorList, armor);
}

}  // namespace testhost
