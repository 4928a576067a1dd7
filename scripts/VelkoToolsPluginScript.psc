Scriptname VelkoToolsPluginScript Hidden
{ Global native functions of VelkoToolsPluginScript.dll, an SKSE plugin. They read and change form data in memory while the game runs; nothing is saved by them beyond what the game itself saves. Bad input is never an error: a None form, an index or channel outside its list, or a value of the wrong kind makes a setter change nothing and a getter answer its neutral value, as told at each function. Int values are stored as their 32-bit patterns and are not range-checked unless a function says so. }

Function SetNthLevelItemCount(LeveledItem akList, Int aiIndex, Int aiCount) global native
{ Sets how many items entry aiIndex (from 0) of akList yields. Counts above 65535, and negative counts, store 65535. Nothing changes for a None list or an index at or beyond the entry count (a negative index included). }

Int Function GetWeaponEnchCount() global native
{ Answers how many weapon enchantments have been created during play. }

Int Function GetArmorEnchCount() global native
{ Answers how many armor enchantments have been created during play. }

Function DeletePersistent(Form akForm) global native
{ Asks the game to delete akForm, which must be a form created during play; the form is not checked. None does nothing. }

Function DeletePersistentEnch(Enchantment akEnchantment) global native
{ Gives up one reference to an enchantment created during play (form ID FF000000 or above), in the weapon list and in the armor list; when a list's count for it drops to 0 the game deletes it. None, an enchantment from a plugin file, or one not in a list changes nothing. }

Int Function HexString2Int(String asText) global native
{ Reads a hexadecimal number: leading blanks, an optional sign and an optional 0x prefix are skipped, digits of either case are read up to the first other character, and the low 32 bits are kept ("FFFFFFFF" and "-1" give -1, "1g" gives 1). A text without a digit gives 0. }

String Function StringDecimals(String asText, Int aiDecimals) global native
{ Cuts a number written as text after its first "." without rounding: aiDecimals 0 drops the point and all after it, n keeps the point and at most n characters after it ("3.14159", 2 gives "3.14"). A text without a point, or one that starts with its point, comes back unchanged for 0. }

Armor Function GetArmorTemplate(Armor akArmor) global native
{ Answers the armor akArmor is made from, or None when it has no template or akArmor is None. }

Int Function GetLightDuration(Light akLight) global native
{ Answers the light's duration (light channel 0); 0 for None. }

Function SetLightDuration(Light akLight, Int aiDuration) global native
{ Sets the light's duration. A duration of 0 is ignored (SetLightInt channel 0 can store 0); None does nothing. }

Int Function GetLightRadius(Light akLight) global native
{ Answers the light's radius (light channel 1); 0 for None. }

Function SetLightRadius(Light akLight, Int aiRadius) global native
{ Sets the light's radius. A radius of 0 is ignored (SetLightInt channel 1 can store 0); None does nothing. }

Float Function GetMovementType(Form akMovementType, Int aiRow, Int aiColumn) global native
{ Answers the float at row aiRow, column aiColumn (0 or 1) of a movement type's table of float pairs. 0.0 when akMovementType is None or no movement type, or when the row or column is outside the table. }

Function SetMovementType(Form akMovementType, Int aiRow, Int aiColumn, Float afValue) global native
{ Stores afValue unchanged at row aiRow, column aiColumn (0 or 1) of a movement type's table of float pairs. Nothing changes for None, a form that is no movement type, or a row or column outside the table. }

Int Function GetLightInt(Light akLight, Int aiChannel) global native
{ Answers light channel aiChannel as its raw 32 bits: 0 duration, 1 radius, 2 to 10 further words of the light's data. -1 for a channel outside 0 to 10 and for a None light. }

Function SetLightInt(Light akLight, Int aiChannel, Int aiValue) global native
{ Stores aiValue's 32 bits, 0 included, in light channel aiChannel (0 to 10, as for GetLightInt). Nothing changes for a channel outside 0 to 10 or a None light. }

Int Function GetWeatherInt(Weather akWeather, Int aiChannel) global native
{ Answers weather channel aiChannel, read unsigned: channels 0 to 5 and 9 to 12 are bytes (0 to 255), 6 is 16 bits (0 to 65535), 7 and 8 are raw 32-bit words. -1 for a channel outside 0 to 12 and for a None weather. }

Function SetWeatherInt(Weather akWeather, Int aiChannel, Int aiValue) global native
{ Stores the low bits of aiValue that fit weather channel aiChannel (0 to 12, widths as for GetWeatherInt): 300 in a byte channel becomes 44, -1 becomes 255. Nothing changes for a channel outside 0 to 12 or a None weather. }

Int Function GetSpellSound(Spell akSpell, Int aiSoundKey) global native
{ Answers the form ID of the sound that the magic effect of the spell's costliest effect lists under aiSoundKey (the last such entry when several match). A later effect replaces the current pick when its cost exceeds the whole part of the pick's cost. 0 for None, a spell without effects, an effect without a magic effect, or no sound under the key. }

Function SetSoundDescriptor(Sound akSound, SoundDescriptor akDescriptor) global native
{ Gives akSound the sound descriptor akDescriptor; None clears it. A None sound does nothing. }

Function SetSpellNthMagicEffect(Spell akSpell, MagicEffect akEffect, Int aiIndex) global native
{ Sets the magic effect of the spell's effect aiIndex (from 0); None clears it. Nothing changes for a None spell or an index at or beyond the effect count. }

Function SetSpellNthMagicEffectMagnitude(Spell akSpell, Float afMagnitude, Int aiIndex) global native
{ Sets the magnitude of the spell's effect aiIndex (from 0); costs are not recomputed. Nothing changes for a None spell or an index at or beyond the effect count. }

Function SetSpellNthMagicEffectDuration(Spell akSpell, Int aiDuration, Int aiIndex) global native
{ Sets the duration of the spell's effect aiIndex (from 0); costs are not recomputed. Nothing changes for a None spell or an index at or beyond the effect count. }

Function SetSpellNthMagicEffectArea(Spell akSpell, Int aiArea, Int aiIndex) global native
{ Sets the area of the spell's effect aiIndex (from 0). Nothing changes for a None spell or an index at or beyond the effect count. }

Function SetSpellNthMagicEffectCost(Spell akSpell, Float afCost, Int aiIndex) global native
{ Sets the cost of the spell's effect aiIndex (from 0); the spell's magicka cost is not recomputed. Nothing changes for a None spell or an index at or beyond the effect count. }

Float Function GetSpellNthMagicEffectCost(Spell akSpell, Int aiIndex) global native
{ Answers the cost of the spell's effect aiIndex (from 0); 0.0 for a None spell or an index at or beyond the effect count. }

Function SetSpellType(Spell akSpell, Int aiType) global native
{ Sets the spell's type code. None does nothing. }

Function SetSpellCastType(Spell akSpell, Int aiCastType) global native
{ Sets the spell's casting type code; cast and charge times stay as they are. None does nothing. }

Function SetSpellCastTime(Spell akSpell, Float afSeconds) global native
{ Sets the spell's cast time. None does nothing. }

Function SetSpellChargeTime(Spell akSpell, Float afSeconds) global native
{ Sets the spell's charge time. None does nothing. }

Function SetSpellDelivery(Spell akSpell, Int aiDelivery) global native
{ Sets the spell's delivery code. None does nothing. }

Function SetSpellPerk(Spell akSpell, Perk akPerk) global native
{ Sets the perk the spell belongs to; None removes it. A None spell does nothing. }

Function SetMagickaCost(Spell akSpell, Int aiCost) global native
{ Sets the spell's magicka cost; effect costs stay as they are. None does nothing. }

Int Function GetSpellType(Spell akSpell) global native
{ Answers the spell's type code; 0 for None. }

Int Function GetSpellCastType(Spell akSpell) global native
{ Answers the spell's casting type code; 0 for None. }

Int Function GetSpellDelivery(Spell akSpell) global native
{ Answers the spell's delivery code; 0 for None. }

Float Function GetSpellChargeTime(Spell akSpell) global native
{ Answers the spell's charge time; 0.0 for None. }

Int Function GetSpellUnk1C(Spell akSpell) global native
{ Answers the raw 32-bit word at offset 0x1C of the spell's data; 0 for None. }

Int Function MergeSpells(Spell akTarget, Spell[] akSources, Float[] afMagnitudeFactors, Float[] afDurationFactors, Float[] afCostFactors, Float afExtraFactor) global native
{ Overwrites akTarget's leading effects with copies of all effects of akSources, in order, up to the first None source. Source i's magnitudes and durations are scaled by element i of the magnitude and duration factor arrays, and each effect's cost is recomputed from them and scaled by element i of afCostFactors. The target's magicka cost becomes the sum of the new effect costs, its cast time the sources' mean (times afExtraFactor when its casting type is 1), and its type, casting type, delivery and perk come from the first source that has one. afExtraFactor also scales the magnitude and cost of effects it applies to. The target's effect list is never grown. Answers -4 (nothing changed) for a None target, empty sources, a None first source, or a factor array whose length differs from akSources; -3 (nothing changed) when the target has fewer effects than the sources together; 0 when the sources carry no effects; otherwise 1, or the number of merged effects when one of them has an archetype code from 18 to 22. }
