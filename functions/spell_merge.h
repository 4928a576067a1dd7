#pragma once
// Folds several source spells into one target spell.

#include "host/spell.h"
#include "script/arrays.h"
#include "script/function_types.h"

// Result codes besides 0, 1 and the number of merged effects.
inline constexpr UInt32 kMergeRefused = static_cast<UInt32>(-4);
inline constexpr UInt32 kMergeTargetTooSmall = static_cast<UInt32>(-3);

UInt32 MergeSpells(StaticFunctionTag*, SpellItem* target, VMArray<SpellItem*> sources, VMArray<float> magnitudeFactors,
                   VMArray<float> durationFactors, VMArray<float> costFactors, float extraFactor);

// Whether the extra factor scales an effect's magnitude and cost.
bool AppliesExtraFactor(const EffectSetting* effect);
