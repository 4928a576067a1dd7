#pragma once
// Single properties of a spell. Getters answer 0 for a missing spell; setters
// on a missing spell write nothing. Values are stored as their bit patterns.

#include <cstdint>

#include "host/spell.h"
#include "script/function_types.h"

std::uint32_t GetSpellType(StaticFunctionTag*, SpellItem* spell);
std::uint32_t GetSpellCastType(StaticFunctionTag*, SpellItem* spell);
std::uint32_t GetSpellDelivery(StaticFunctionTag*, SpellItem* spell);
FloatResult GetSpellChargeTime(StaticFunctionTag*, SpellItem* spell);
std::uint32_t GetSpellUnk1C(StaticFunctionTag*, SpellItem* spell);
void SetSpellType(StaticFunctionTag*, SpellItem* spell, std::uint32_t value);
void SetSpellCastType(StaticFunctionTag*, SpellItem* spell, std::uint32_t value);
void SetSpellCastTime(StaticFunctionTag*, SpellItem* spell, float value);
void SetSpellChargeTime(StaticFunctionTag*, SpellItem* spell, float value);
void SetSpellDelivery(StaticFunctionTag*, SpellItem* spell, std::uint32_t value);
void SetSpellPerk(StaticFunctionTag*, SpellItem* spell, BGSPerk* perk);
void SetMagickaCost(StaticFunctionTag*, SpellItem* spell, std::uint32_t value);
