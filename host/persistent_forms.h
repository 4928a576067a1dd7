#pragma once
// The host's manager of forms made during play, with its lists of weapon and
// armor enchantments.

#include <cstddef>
#include <cstdint>

#include "host/form.h"

struct PersistentFormManager {
    struct EnchantmentEntry {
        EnchantmentItem* enchantment;  // 0
        std::int32_t refCount;         // 4  interlocked only
    };
    std::uint32_t hostWord00;                           // 00
    HostArray<EnchantmentEntry> weaponEnchantments;    // 04  count at 0C
    HostArray<EnchantmentEntry> armorEnchantments;     // 10  count at 18

    void DeleteForm(TESForm* form);  // host routine
};
static_assert(sizeof(PersistentFormManager::EnchantmentEntry) == 8);
static_assert(offsetof(PersistentFormManager::EnchantmentEntry, refCount) == 0x4);
static_assert(offsetof(PersistentFormManager, weaponEnchantments) == 0x04);
static_assert(offsetof(PersistentFormManager, weaponEnchantments.count) == 0x0C);
static_assert(offsetof(PersistentFormManager, armorEnchantments) == 0x10);
static_assert(offsetof(PersistentFormManager, armorEnchantments.count) == 0x18);
