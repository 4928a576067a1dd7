#pragma once
// The effect entries of a spell, addressed by position n (which comes last),
// and sounds. A position at or past the spell's effect count changes nothing
// and reads as 0.0.

#include "host/spell.h"
#include "script/function_types.h"

void SetSpellNthMagicEffect(StaticFunctionTag*, SpellItem* spell, EffectSetting* effect, UInt32 n);
void SetSpellNthMagicEffectMagnitude(StaticFunctionTag*, SpellItem* spell, float magnitude, UInt32 n);
void SetSpellNthMagicEffectDuration(StaticFunctionTag*, SpellItem* spell, UInt32 duration, UInt32 n);
void SetSpellNthMagicEffectArea(StaticFunctionTag*, SpellItem* spell, UInt32 area, UInt32 n);
void SetSpellNthMagicEffectCost(StaticFunctionTag*, SpellItem* spell, float cost, UInt32 n);
FloatResult GetSpellNthMagicEffectCost(StaticFunctionTag*, SpellItem* spell, UInt32 n);
UInt32 GetSpellSound(StaticFunctionTag*, SpellItem* spell, UInt32 key);
void SetSoundDescriptor(StaticFunctionTag*, TESSound* sound, BGSSoundDescriptorForm* descriptor);
