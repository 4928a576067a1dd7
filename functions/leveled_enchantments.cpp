#include "functions/leveled_enchantments.h"

#include <algorithm>

#include "host/persistent_forms.h"
#include "host/routines.h"
#include "platform/interlocked.h"

void SetNthLevelItemCount(StaticFunctionTag*, TESLevItem* list, std::uint32_t n, std::uint32_t count) {
    if (!list || n >= list->entryCount) return;
    list->entries[n].count = static_cast<std::uint16_t>(std::min<std::uint32_t>(count, 0xFFFF));
}

std::uint32_t GetWeaponEnchCount(StaticFunctionTag*) {
    return PersistentFormManagerSingleton()->weaponEnchantments.count;
}
std::uint32_t GetArmorEnchCount(StaticFunctionTag*) {
    return PersistentFormManagerSingleton()->armorEnchantments.count;
}

void DeletePersistent(StaticFunctionTag*, TESForm* form) {
    if (form) PersistentFormManagerSingleton()->DeleteForm(form);
}

// Gives up one reference to an enchantment made during play, in each list
// that holds it (first entry only), deleting it when a count reaches 0. A form
// is deleted once, even when its counts reach 0 in both lists.
void DeletePersistentEnch(StaticFunctionTag*, EnchantmentItem* enchantment) {
    if (!enchantment || enchantment->formId < kFirstRuntimeFormId) return;
    PersistentFormManager* manager = PersistentFormManagerSingleton();
    bool deleted = false;
    for (auto* list : {&manager->weaponEnchantments, &manager->armorEnchantments}) {
        for (std::uint32_t i = 0; i < list->count; ++i) {
            PersistentFormManager::EnchantmentEntry& entry = list->elements[i];
            if (entry.enchantment != enchantment) continue;
            if (InterlockedDecrement32(&entry.refCount) == 0 && !deleted) {
                manager->DeleteForm(enchantment);
                deleted = true;
            }
            break;
        }
    }
}

TESObjectARMO* GetArmorTemplate(StaticFunctionTag*, TESObjectARMO* armor) {
    return armor ? armor->templateArmor : nullptr;
}
