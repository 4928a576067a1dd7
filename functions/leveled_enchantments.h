#pragma once
// Leveled-list entry counts, the enchantments and forms made during play, and
// an armor's template.

#include "host/armor.h"
#include "host/form.h"
#include "host/leveled_item.h"
#include "script/function_types.h"

void SetNthLevelItemCount(StaticFunctionTag*, TESLevItem* list, UInt32 n, UInt32 count);
UInt32 GetWeaponEnchCount(StaticFunctionTag*);
UInt32 GetArmorEnchCount(StaticFunctionTag*);
void DeletePersistent(StaticFunctionTag*, TESForm* form);
void DeletePersistentEnch(StaticFunctionTag*, EnchantmentItem* enchantment);
TESObjectARMO* GetArmorTemplate(StaticFunctionTag*, TESObjectARMO* armor);
