#pragma once
// Folds several source spells into one target spell.

#include <cstdint>

#include "host/spell.h"
#include "script/arrays.h"
#include "script/function_types.h"

// Result codes besides 0, 1 and the number of merged effects.
inline constexpr std::uint32_t kMergeRefused = static_cast<std::uint32_t>(-4);
inline constexpr std::uint32_t kMergeTargetTooSmall = static_cast<std::uint32_t>(-3);

std::uint32_t MergeSpells(StaticFunctionTag*, SpellItem* target, VMArray<SpellItem*> sources,
                          VMArray<float> magnitudeFactors, VMArray<float> durationFactors, VMArray<float> costFactors,
                          float extraFactor);
