#include "functions/spell_effects.h"

#include <bit>

#include "functions/truncation.h"
#include "platform/fp_state.h"

namespace {
// Entry n of the spell's effect list, or null when there is none.
EffectEntry* NthEntry(SpellItem* spell, std::uint32_t n) {
    if (!spell || n >= spell->effects.count) return nullptr;
    return spell->effects.elements[n];
}
}  // namespace

void SetSpellNthMagicEffect(StaticFunctionTag*, SpellItem* spell, EffectSetting* effect, std::uint32_t n) {
    if (EffectEntry* entry = NthEntry(spell, n)) entry->effect = effect;
}
void SetSpellNthMagicEffectMagnitude(StaticFunctionTag*, SpellItem* spell, float magnitude, std::uint32_t n) {
    if (EffectEntry* entry = NthEntry(spell, n)) entry->magnitude = magnitude;
}
void SetSpellNthMagicEffectDuration(StaticFunctionTag*, SpellItem* spell, std::uint32_t duration, std::uint32_t n) {
    if (EffectEntry* entry = NthEntry(spell, n)) entry->duration = duration;
}
void SetSpellNthMagicEffectArea(StaticFunctionTag*, SpellItem* spell, std::uint32_t area, std::uint32_t n) {
    if (EffectEntry* entry = NthEntry(spell, n)) entry->area = area;
}
void SetSpellNthMagicEffectCost(StaticFunctionTag*, SpellItem* spell, float cost, std::uint32_t n) {
    if (EffectEntry* entry = NthEntry(spell, n)) entry->cost = cost;
}
FloatResult GetSpellNthMagicEffectCost(StaticFunctionTag*, SpellItem* spell, std::uint32_t n) {
    const EffectEntry* entry = NthEntry(spell, n);
    return {entry ? std::bit_cast<std::uint32_t>(entry->cost) : 0u};
}

// The sound that the costliest effect's magic effect lists under the key. The
// running maximum keeps only the whole part of the pick's cost, so a later
// entry whose cost exceeds that whole part takes over the pick; among sound
// entries with the key, the last one counts. The costs are compared in the
// fixed floating-point state: with denormals-are-zero a subnormal cost would
// compare as 0, and a NaN cost would trap a thread that unmasks invalid
// operation.
std::uint32_t GetSpellSound(StaticFunctionTag*, SpellItem* spell, std::uint32_t key) {
    if (!spell || spell->effects.count == 0) return 0;
    const FixedFloatingPoint fixed;
    std::uint32_t pick = 0;
    std::uint32_t maximum = 0;
    for (std::uint32_t i = 0; i < spell->effects.count; ++i) {
        const float cost = spell->effects.elements[i]->cost;
        if (static_cast<double>(cost) > static_cast<double>(maximum)) {
            pick = i;
            maximum = TruncateToLow32(cost);
        }
    }
    const EffectSetting* effect = spell->effects.elements[pick]->effect;
    if (!effect) return 0;
    const EffectSoundEntry* match = nullptr;
    for (std::uint32_t i = 0; i < effect->sounds.count; ++i) {
        if (effect->sounds.elements[i].key == key) match = &effect->sounds.elements[i];
    }
    return match && match->sound ? match->sound->formId : 0;
}

void SetSoundDescriptor(StaticFunctionTag*, TESSound* sound, BGSSoundDescriptorForm* descriptor) {
    if (sound) sound->descriptor = descriptor;
}
