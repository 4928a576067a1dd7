#pragma once
// Leveled-list entry counts, the enchantments and forms made during play, and
// an armor's template.

#include <cstdint>

#include "host/armor.h"
#include "host/form.h"
#include "host/leveled_item.h"
#include "script/function_types.h"

void SetNthLevelItemCount(StaticFunctionTag*, TESLevItem* list, std::uint32_t n, std::uint32_t count);
std::uint32_t GetWeaponEnchCount(StaticFunctionTag*);
std::uint32_t GetArmorEnchCount(StaticFunctionTag*);
void DeletePersistent(StaticFunctionTag*, TESForm* form);
void DeletePersistentEnch(StaticFunctionTag*, EnchantmentItem* enchantment);
TESObjectARMO* GetArmorTemplate(StaticFunctionTag*, TESObjectARMO* armor);
