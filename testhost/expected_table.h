/*
 * Holds the signatures of one script class's functions as constant data, one row for each
 * function. ExpectedTable builds the rows on its first call and then returns the same vector, so
 * references to rows stay valid until the program ends. A row's position carries meaning as well
 * as its content: moving or inserting one changes the order the table states.
 */
#pragma once
// The script class's functions as a mod author declares and calls them, in
// registration order: name, result, parameter types (script class names or
// basic types; "none" for no result) and the flags the registry is given.

#include <cstdint>
#include <string>
#include <vector>

namespace table {

// The class all the rows belong to; they do not repeat it.
inline constexpr char kScriptClass[] = "VelkoToolsPluginScript";

// An aggregate, filled by position, so reordering its members would break the rows below.
struct Row {
    // Points to a string literal. Compare the text, not the pointer, as equal literals may have
    // different addresses.
    const char* name;
    const char* result;
    // In call order, with "[]" after the element type for an array, as in "Float[]". Empty for a
    // function without parameters.
    std::vector<std::string> params;
    // Rows that leave this out get 0; only GetArmorTemplate sets it, to 1.
    std::uint32_t flags = 0;
};

// Being inline, the function and its static vector are shared by all the sources that include this
// header.
inline const std::vector<Row>& ExpectedTable() {
    static const std::vector<Row> rows = {
        {"SetNthLevelItemCount", "none", {"LeveledItem", "Int", "Int"}},
        {"GetWeaponEnchCount", "Int", {}},
        {"GetArmorEnchCount", "Int", {}},
        {"DeletePersistent", "none", {"Form"}},
        {"DeletePersistentEnch", "none", {"Enchantment"}},
        {"HexString2Int", "Int", {"String"}},
        {"StringDecimals", "String", {"String", "Int"}},
        {"GetArmorTemplate", "Armor", {"Armor"}, 1},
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

}  // namespace table
