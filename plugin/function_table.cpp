/*
 * Builds the plugin's list of script functions at compile time and hands it to the script
 * registry. Each row pairs the callback's own name, turned into text by the macro, with a creator
 * instantiated for that callback, so name and code cannot drift apart. Registration calls the
 * creators through the rows and passes each object made to the registry, then makes a second pass
 * for flags. The table is constant, so the functions here share no mutable state.
 */
#include "plugin/function_table.h"

#include <array>

#include "functions/leveled_enchantments.h"
#include "functions/lights.h"
#include "functions/spell_effects.h"
#include "functions/spell_merge.h"
#include "functions/spell_properties.h"
#include "functions/strings.h"
#include "functions/weather_movement.h"
#include "plugin/identity.h"
#include "script/arrays.h"
#include "script/forms.h"
#include "script/native_function.h"

namespace {
// A row's script name is its callback's name.
#define SCRIPT_FUNCTION(callback, flags) FunctionRow{#callback, &CreateNativeFunction<kScriptClassName, &callback>, flags}

// GetArmorTemplate's flag 1 is the registry's to interpret.
constexpr std::uint32_t kArmorTemplateFlags = 1;

// The registration order. The script source (scripts/VelkoToolsPluginScript.psc)
// and the tests' expected table (testhost/expected_table.h) follow it row for
// row; docs/adding-a-function.md lists every place a function is written.
constexpr std::array kFunctionTable{
    SCRIPT_FUNCTION(SetNthLevelItemCount, 0),
    SCRIPT_FUNCTION(GetWeaponEnchCount, 0),
    SCRIPT_FUNCTION(GetArmorEnchCount, 0),
    SCRIPT_FUNCTION(DeletePersistent, 0),
    SCRIPT_FUNCTION(DeletePersistentEnch, 0),
    SCRIPT_FUNCTION(HexString2Int, 0),
    SCRIPT_FUNCTION(StringDecimals, 0),
    SCRIPT_FUNCTION(GetArmorTemplate, kArmorTemplateFlags),
    SCRIPT_FUNCTION(GetLightDuration, 0),
    SCRIPT_FUNCTION(SetLightDuration, 0),
    SCRIPT_FUNCTION(GetLightRadius, 0),
    SCRIPT_FUNCTION(SetLightRadius, 0),
    SCRIPT_FUNCTION(GetMovementType, 0),
    SCRIPT_FUNCTION(SetMovementType, 0),
    SCRIPT_FUNCTION(GetLightInt, 0),
    SCRIPT_FUNCTION(SetLightInt, 0),
    SCRIPT_FUNCTION(GetWeatherInt, 0),
    SCRIPT_FUNCTION(SetWeatherInt, 0),
    SCRIPT_FUNCTION(GetSpellSound, 0),
    SCRIPT_FUNCTION(SetSoundDescriptor, 0),
    SCRIPT_FUNCTION(SetSpellNthMagicEffect, 0),
    SCRIPT_FUNCTION(SetSpellNthMagicEffectMagnitude, 0),
    SCRIPT_FUNCTION(SetSpellNthMagicEffectDuration, 0),
    SCRIPT_FUNCTION(SetSpellNthMagicEffectArea, 0),
    SCRIPT_FUNCTION(SetSpellNthMagicEffectCost, 0),
    SCRIPT_FUNCTION(GetSpellNthMagicEffectCost, 0),
    SCRIPT_FUNCTION(SetSpellType, 0),
    SCRIPT_FUNCTION(SetSpellCastType, 0),
    SCRIPT_FUNCTION(SetSpellCastTime, 0),
    SCRIPT_FUNCTION(SetSpellChargeTime, 0),
    SCRIPT_FUNCTION(SetSpellDelivery, 0),
    SCRIPT_FUNCTION(SetSpellPerk, 0),
    SCRIPT_FUNCTION(SetMagickaCost, 0),
    SCRIPT_FUNCTION(GetSpellType, 0),
    SCRIPT_FUNCTION(GetSpellCastType, 0),
    SCRIPT_FUNCTION(GetSpellDelivery, 0),
    SCRIPT_FUNCTION(GetSpellChargeTime, 0),
    SCRIPT_FUNCTION(GetSpellUnk1C, 0),
    SCRIPT_FUNCTION(MergeSpells, 0),
};
// The array takes its size from its initialisers, so a row added or dropped stops the build until
// this number is changed too. Two swapped rows still pass.
static_assert(kFunctionTable.size() == 39);
#undef SCRIPT_FUNCTION
}  // namespace

// The span points into the constant array, which lives as long as the module, so callers may keep
// it.
std::span<const FunctionRow> FunctionTable() { return kFunctionTable; }

// With no rows the registry is not touched.
void RegisterFunctionRows(ScriptRegistry* registry, std::span<const FunctionRow> rows) {
    for (const FunctionRow& row : rows) {
        // A block the heap refuses leaves that row out.
        if (IFunction* function = row.create(row.name, registry)) registry->AddFunction(function);
    }
    // Flags are applied by class and function name, not through the object made above, so no
    // pointers need keeping between the passes.
    for (const FunctionRow& row : rows) {
        // With this table only GetArmorTemplate gets here, with flags 1.
        if (row.flags != 0) registry->ApplyFunctionFlags(kScriptClassName, row.name, row.flags);
    }
}
