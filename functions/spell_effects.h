#pragma once
// The effect entries of a spell, addressed by position n (which comes last),
// and sounds. A position at or past the spell's effect count changes nothing
// and reads as 0.0.

#include <cstdint>

#include "host/spell.h"
#include "script/function_types.h"

void SetSpellNthMagicEffect(StaticFunctionTag*, SpellItem* spell, EffectSetting* effect, std::uint32_t n);
void SetSpellNthMagicEffectMagnitude(StaticFunctionTag*, SpellItem* spell, float magnitude, std::uint32_t n);
void SetSpellNthMagicEffectDuration(StaticFunctionTag*, SpellItem* spell, std::uint32_t duration, std::uint32_t n);
void SetSpellNthMagicEffectArea(StaticFunctionTag*, SpellItem* spell, std::uint32_t area, std::uint32_t n);
void SetSpellNthMagicEffectCost(StaticFunctionTag*, SpellItem* spell, float cost, std::uint32_t n);
FloatResult GetSpellNthMagicEffectCost(StaticFunctionTag*, SpellItem* spell, std::uint32_t n);
std::uint32_t GetSpellSound(StaticFunctionTag*, SpellItem* spell, std::uint32_t key);
void SetSoundDescriptor(StaticFunctionTag*, TESSound* sound, BGSSoundDescriptorForm* descriptor);
