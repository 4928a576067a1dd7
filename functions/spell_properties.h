#pragma once
// Single properties of a spell. Getters answer 0 for a missing spell; setters
// on a missing spell write nothing. Values are stored as their bit patterns.

#include "host/spell.h"
#include "script/function_types.h"

UInt32 GetSpellType(StaticFunctionTag*, SpellItem* spell);
UInt32 GetSpellCastType(StaticFunctionTag*, SpellItem* spell);
UInt32 GetSpellDelivery(StaticFunctionTag*, SpellItem* spell);
FloatResult GetSpellChargeTime(StaticFunctionTag*, SpellItem* spell);
UInt32 GetSpellUnk1C(StaticFunctionTag*, SpellItem* spell);
void SetSpellType(StaticFunctionTag*, SpellItem* spell, UInt32 value);
void SetSpellCastType(StaticFunctionTag*, SpellItem* spell, UInt32 value);
void SetSpellCastTime(StaticFunctionTag*, SpellItem* spell, float value);
void SetSpellChargeTime(StaticFunctionTag*, SpellItem* spell, float value);
void SetSpellDelivery(StaticFunctionTag*, SpellItem* spell, UInt32 value);
void SetSpellPerk(StaticFunctionTag*, SpellItem* spell, BGSPerk* perk);
void SetMagickaCost(StaticFunctionTag*, SpellItem* spell, UInt32 value);
