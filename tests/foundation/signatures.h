/*
 * Holds the table that tests compare the registered functions with, and turns its readable type
 * names into the words found in memory. Row order is part of the contract, because tests pair row
 * i with the i-th object added. TypeWord looks classes up in the simulated host at the time of the
 * call, so the host must know its script classes by then.
 */
#pragma once
// The registered functions' script signatures, in registration order, and the
// type words the host expects for them: basic codes for scalars, the class
// info's address for a form, with bit 0 set for an array of forms.

#include <cstdint>
#include <string_view>
#include <vector>

#include "testhost/fixture.h"

namespace foundation {

struct Signature {
    const char* name;
    const char* result;  // "none", "Int", "Float", "String" or a script class name
    std::vector<const char*> params;  // the same, or "Float[]" / "<class>[]" for arrays
};

// Built on first use and then shared, so references to its rows stay valid for the whole run. A
// function added, removed or moved in the registration needs the same change here.
inline const std::vector<Signature>& Signatures() {
    static const std::vector<Signature> rows{
        {"SetNthLevelItemCount", "none", {"LeveledItem", "Int", "Int"}},
        {"GetWeaponEnchCount", "Int", {}},
        {"GetArmorEnchCount", "Int", {}},
        {"DeletePersistent", "none", {"Form"}},
        {"DeletePersistentEnch", "none", {"Enchantment"}},
        {"HexString2Int", "Int", {"String"}},
        {"StringDecimals", "String", {"String", "Int"}},
        {"GetArmorTemplate", "Armor", {"Armor"}},
        {"GetLightDuration", "Int", {"Light"}},
        {"SetLightDuration", "none", {"Light", "Int"}},
        {"GetLightRadius", "Int", {"Light"}},
        {"SetLightRadius", "none", {"Light", "Int"}},
        {"GetMovementType", "Float", {"Form", "Int", "Int"}},
        {"SetMovementType", "none", {"Form", "Int", "Int", "Float"}},
        {"GetLightInt", "Int", {"Light", "Int"}},
        {"SetLightInt", "none", {"Light", "Int", "Int"}},
        {"GetWeatherInt", "Int", {"Weather", "Int"}},
        {"SetWeatherInt", "none", {"Weather", "Int", "Int"}},
        {"GetSpellSound", "Int", {"Spell", "Int"}},
        {"SetSoundDescriptor", "none", {"Sound", "SoundDescriptor"}},
        {"SetSpellNthMagicEffect", "none", {"Spell", "MagicEffect", "Int"}},
        {"SetSpellNthMagicEffectMagnitude", "none", {"Spell", "Float", "Int"}},
        {"SetSpellNthMagicEffectDuration", "none", {"Spell", "Int", "Int"}},
        {"SetSpellNthMagicEffectArea", "none", {"Spell", "Int", "Int"}},
        {"SetSpellNthMagicEffectCost", "none", {"Spell", "Float", "Int"}},
        {"GetSpellNthMagicEffectCost", "Float", {"Spell", "Int"}},
        {"SetSpellType", "none", {"Spell", "Int"}},
        {"SetSpellCastType", "none", {"Spell", "Int"}},
        {"SetSpellCastTime", "none", {"Spell", "Float"}},
        {"SetSpellChargeTime", "none", {"Spell", "Float"}},
        {"SetSpellDelivery", "none", {"Spell", "Int"}},
        {"SetSpellPerk", "none", {"Spell", "Perk"}},
        {"SetMagickaCost", "none", {"Spell", "Int"}},
        {"GetSpellType", "Int", {"Spell"}},
        {"GetSpellCastType", "Int", {"Spell"}},
        {"GetSpellDelivery", "Int", {"Spell"}},
        {"GetSpellChargeTime", "Float", {"Spell"}},
        {"GetSpellUnk1C", "Int", {"Spell"}},
        {"MergeSpells", "Int", {"Spell", "Spell[]", "Float[]", "Float[]", "Float[]", "Float"}},
    };
    return rows;
}

// The type word the host expects for a signature token.
inline std::uint32_t TypeWord(std::string_view token) {
    if (token == "none") return 0;
    if (token == "String") return 2;
    if (token == "Int") return 3;
    if (token == "Float") return 4;
    // Has to come before the suffix rule, which would take "Float" for the name of a script class.
    if (token == "Float[]") return 14;
    if (token.ends_with("[]")) {
        // "Spell[]" becomes "Spell", whose class info address is then marked with bit 0. The mark
        // needs an address whose lowest bit is clear, or array and single form would share a word.
        token.remove_suffix(2);
        return sim::Word(sim::Host::Get().ClassByName(token)) | 1u;
    }
    ScriptClassInfo* classInfo = sim::Host::Get().ClassByName(token);
    // A misspelt class name is reported under its own name; a fatal assertion cannot be used in a
    // function that returns a value.
    EXPECT_NE(classInfo, nullptr) << "no script class " << token;
    return sim::Word(classInfo);
}

// Compares result and parameters but not the name: SetSpellType and SetSpellDelivery are the same,
// while GetSpellSound and GetSpellNthMagicEffectCost differ in their result.
inline bool SameSignature(const Signature& a, const Signature& b) {
    // Views are used so that the characters are compared, not the addresses of the literals. Equal
    // lengths are settled here, which keeps the index into b within range below.
    if (std::string_view(a.result) != b.result || a.params.size() != b.params.size()) return false;
    for (std::size_t i = 0; i < a.params.size(); ++i)
        if (std::string_view(a.params[i]) != b.params[i]) return false;
    return true;
}

}  // namespace foundation
