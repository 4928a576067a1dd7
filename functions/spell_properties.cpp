/*
 * Reads or writes one spell field per call, with the null check as the only guard: no value is
 * checked for range. MergeSpells overwrites its target's type, cast type, cast time, delivery,
 * perk and magicka cost, so set those on a target after a merge.
 */
#include "functions/spell_properties.h"

#include <bit>

std::uint32_t GetSpellType(StaticFunctionTag*, SpellItem* spell) { return spell ? spell->spellType : 0; }
std::uint32_t GetSpellCastType(StaticFunctionTag*, SpellItem* spell) { return spell ? spell->castingType : 0; }
std::uint32_t GetSpellDelivery(StaticFunctionTag*, SpellItem* spell) { return spell ? spell->delivery : 0; }
std::uint32_t GetSpellUnk1C(StaticFunctionTag*, SpellItem* spell) { return spell ? spell->unk1C : 0; }

// The charge time moves as its four bytes in both directions, never converted.
FloatResult GetSpellChargeTime(StaticFunctionTag*, SpellItem* spell) { return {spell ? spell->chargeTimeBits : 0u}; }
// For example, 1.0 is stored as 0x3F800000.
void SetSpellChargeTime(StaticFunctionTag*, SpellItem* spell, float value) {
    if (spell) spell->chargeTimeBits = std::bit_cast<std::uint32_t>(value);
}

void SetSpellType(StaticFunctionTag*, SpellItem* spell, std::uint32_t value) {
    if (spell) spell->spellType = value;
}
// A target's value of 1 before MergeSpells makes the extra factor scale its merged cast time.
void SetSpellCastType(StaticFunctionTag*, SpellItem* spell, std::uint32_t value) {
    if (spell) spell->castingType = value;
}
void SetSpellCastTime(StaticFunctionTag*, SpellItem* spell, float value) {
    if (spell) spell->castTime = value;
}
void SetSpellDelivery(StaticFunctionTag*, SpellItem* spell, std::uint32_t value) {
    if (spell) spell->delivery = value;
}
// A null perk is stored too, which clears the field.
void SetSpellPerk(StaticFunctionTag*, SpellItem* spell, BGSPerk* perk) {
    if (spell) spell->perk = perk;
}
void SetMagickaCost(StaticFunctionTag*, SpellItem* spell, std::uint32_t value) {
    if (spell) spell->magickaCost = value;
}
