Scriptname VelkoToolsPluginScript Hidden
{ Global native functions of VelkoToolsPluginScript.dll, an SKSE plugin. They read and change form
  data in memory while the game runs; the plugin saves nothing of its own.
  Bad input is never an error. A None form, or an index, row or channel outside its list, makes a
  setter change nothing and a getter answer its neutral value, as told at each function. The
  exceptions are SetSpellPerk, SetSpellNthMagicEffect and SetSoundDescriptor: None as their second
  form clears the field.
  Int values are stored as their 32-bit patterns and are not range-checked unless a function says
  so. Codes whose meanings are the game's (spell type, casting type, delivery, light channels 2 to
  10, the weather channels, sound keys) are moved as the game's raw values, uninterpreted. }

; The functions stand in the order the DLL registers them (plugin/function_table.cpp); the
; tests (tests/table) hold this file to that order.

Function SetNthLevelItemCount(LeveledItem akList, Int aiIndex, Int aiCount) global native
{ Sets how many items entry aiIndex (from 0) of akList yields. Counts above 65535, and negative
  counts, store 65535. Nothing changes for a None list or an index at or beyond the entry count
  (a negative index included). }

Int Function GetWeaponEnchCount() global native
{ Answers the current length of the game's list of weapon enchantments created during play. }

Int Function GetArmorEnchCount() global native
{ Answers the current length of the game's list of armor enchantments created during play. }

Function DeletePersistent(Form akForm) global native
{ Asks the game to delete akForm, which must be a form created during play; the form is not
  checked. None does nothing. }

Function DeletePersistentEnch(Enchantment akEnchantment) global native
{ Gives up one reference to an enchantment created during play (form ID FF000000 or above): the
  first entry for it in the weapon list and the first in the armor list each lose one count. When
  a count drops to 0 the game deletes the enchantment, once even if both counts do. None, an
  enchantment from a plugin file, or one in neither list changes nothing. }

Int Function HexString2Int(String asText) global native
{ Reads a hexadecimal number: leading blanks, then an optional sign and an optional 0x prefix, then
  digits of either case up to the first other character. The low 32 bits are kept, and a leading
  minus negates the value ("FFFFFFFF" and "-1" give -1, "-ff" gives -255, "1g" gives 1). Without a
  digit where the number starts the answer is 0 ("", "zz1" and "-" give 0). }

String Function StringDecimals(String asText, Int aiDecimals) global native
{ Cuts a number written as text after its first "." without rounding: aiDecimals 0 drops the point
  and all after it, n keeps the point and at most n characters after it ("3.14159", 2 gives
  "3.14"). A text without a point comes back unchanged for any aiDecimals, and so does every text
  for a negative aiDecimals, or for 0 when the text starts with its point (".5"). }

Armor Function GetArmorTemplate(Armor akArmor) global native
{ Answers akArmor's template armor, or None when it has none or akArmor is None. }

Int Function GetLightDuration(Light akLight) global native
{ Answers the light's duration (light channel 0); 0 for None. }

Function SetLightDuration(Light akLight, Int aiDuration) global native
{ Sets the light's duration. A duration of 0 is ignored (SetLightInt channel 0 can store 0); None
  does nothing. }

Int Function GetLightRadius(Light akLight) global native
{ Answers the light's radius (light channel 1); 0 for None. }

Function SetLightRadius(Light akLight, Int aiRadius) global native
{ Sets the light's radius. A radius of 0 is ignored (SetLightInt channel 1 can store 0); None does
  nothing. }

Float Function GetMovementType(Form akMovementType, Int aiRow, Int aiColumn) global native
{ Answers one of the 11 floats of a movement type's table: rows 0 to 4 have columns 0 and 1, row
  5 has column 0 only. 0.0 when akMovementType is None or no movement type, or when the row and
  column name no value of the table. }

Function SetMovementType(Form akMovementType, Int aiRow, Int aiColumn, Float afValue) global native
{ Stores afValue unchanged at row aiRow, column aiColumn of a movement type's table (rows 0 to 4
  with columns 0 and 1, row 5 with column 0: 11 values). Nothing changes for None, a form that is
  no movement type, or a row and column outside the table. }

Int Function GetLightInt(Light akLight, Int aiChannel) global native
{ Answers light channel aiChannel as its raw 32 bits: 0 duration, 1 radius, 2 to 10 further words
  of the light's data, the game's raw values. -1 for a channel outside 0 to 10 and for a None
  light; a stored -1 looks the same. }

Function SetLightInt(Light akLight, Int aiChannel, Int aiValue) global native
{ Stores aiValue's 32 bits, 0 included, in light channel aiChannel (0 to 10, as for GetLightInt).
  Nothing changes for a channel outside 0 to 10 or a None light. }

Int Function GetWeatherInt(Weather akWeather, Int aiChannel) global native
{ Answers weather channel aiChannel, the game's raw value read unsigned: channels 0 to 5 and 9 to
  12 are bytes (0 to 255), 6 is 16 bits (0 to 65535), 7 and 8 are 32-bit words. -1 for a channel
  outside 0 to 12 and for a None weather; a stored -1 in channel 7 or 8 looks the same. }

Function SetWeatherInt(Weather akWeather, Int aiChannel, Int aiValue) global native
{ Stores the low bits of aiValue that fit weather channel aiChannel (0 to 12, widths as for
  GetWeatherInt): 300 in a byte channel becomes 44, -1 becomes 255. Nothing changes for a channel
  outside 0 to 12 or a None weather. }

Int Function GetSpellSound(Spell akSpell, Int aiSoundKey) global native
{ Answers the form ID of the sound that the magic effect of the spell's costliest effect lists
  under aiSoundKey, a sound key as the game numbers it (the last such entry when several match).
  A later effect replaces the current pick when its cost exceeds the whole part of the pick's
  cost. 0 for None, a spell without effects, a picked effect without a magic effect, no entry
  under the key, or a matching entry without a sound. }

Function SetSoundDescriptor(Sound akSound, SoundDescriptor akDescriptor) global native
{ Gives akSound the sound descriptor akDescriptor; None clears it. A None sound does nothing. }

Function SetSpellNthMagicEffect(Spell akSpell, MagicEffect akEffect, Int aiIndex) global native
{ Sets the magic effect of the spell's effect aiIndex (from 0); None clears it. Nothing changes for
  a None spell or an index at or beyond the effect count or negative. }

Function SetSpellNthMagicEffectMagnitude(Spell akSpell, Float afMagnitude, Int aiIndex) \
    global native
{ Sets the magnitude of the spell's effect aiIndex (from 0); costs are not recomputed. Nothing
  changes for a None spell or an index at or beyond the effect count or negative. }

Function SetSpellNthMagicEffectDuration(Spell akSpell, Int aiDuration, Int aiIndex) global native
{ Sets the duration in seconds of the spell's effect aiIndex (from 0); costs are not recomputed.
  Nothing changes for a None spell or an index at or beyond the effect count or negative. }

Function SetSpellNthMagicEffectArea(Spell akSpell, Int aiArea, Int aiIndex) global native
{ Sets the area of the spell's effect aiIndex (from 0); costs are not recomputed. Nothing changes
  for a None spell or an index at or beyond the effect count or negative. }

Function SetSpellNthMagicEffectCost(Spell akSpell, Float afCost, Int aiIndex) global native
{ Sets the cost of the spell's effect aiIndex (from 0); the spell's magicka cost is not
  recomputed. Nothing changes for a None spell or an index at or beyond the effect count or
  negative. }

Float Function GetSpellNthMagicEffectCost(Spell akSpell, Int aiIndex) global native
{ Answers the cost of the spell's effect aiIndex (from 0); 0.0 for a None spell or an index at or
  beyond the effect count or negative. }

Function SetSpellType(Spell akSpell, Int aiType) global native
{ Sets the spell's type, the game's raw code. None does nothing. }

Function SetSpellCastType(Spell akSpell, Int aiCastType) global native
{ Sets the spell's casting type, the game's raw code; cast and charge times stay as they are. None
  does nothing. }

Function SetSpellCastTime(Spell akSpell, Float afSeconds) global native
{ Sets the spell's cast time. None does nothing. }

Function SetSpellChargeTime(Spell akSpell, Float afSeconds) global native
{ Sets the spell's charge time. None does nothing. }

Function SetSpellDelivery(Spell akSpell, Int aiDelivery) global native
{ Sets the spell's delivery, the game's raw code. None does nothing. }

Function SetSpellPerk(Spell akSpell, Perk akPerk) global native
{ Sets the spell's perk field to akPerk; None clears it. A None spell does nothing. }

Function SetMagickaCost(Spell akSpell, Int aiCost) global native
{ Sets the spell's magicka cost; effect costs stay as they are. None does nothing. }

Int Function GetSpellType(Spell akSpell) global native
{ Answers the spell's type, the game's raw code; 0 for None. }

Int Function GetSpellCastType(Spell akSpell) global native
{ Answers the spell's casting type, the game's raw code; 0 for None. }

Int Function GetSpellDelivery(Spell akSpell) global native
{ Answers the spell's delivery, the game's raw code; 0 for None. }

Float Function GetSpellChargeTime(Spell akSpell) global native
{ Answers the spell's charge time; 0.0 for None. }

Int Function GetSpellUnk1C(Spell akSpell) global native
{ Answers the raw 32-bit word at offset 0x1C of the spell's data; 0 for None. }

Int Function MergeSpells(Spell akTarget, Spell[] akSources, Float[] afMagnitudeFactors, \
                         Float[] afDurationFactors, Float[] afCostFactors, Float afExtraFactor) \
                         global native
{ Turns akTarget into the merge of akSources. The used sources are the elements of akSources up to
  the first None. Element i of each factor array applies to all effects of source i.
  Answers -4, changing nothing, for a None target; an empty or None akSources; a None first source
  (or one that is no spell); a factor array whose length differs from that of akSources; or a
  target that is one of the used sources. Answers -3, changing nothing, when the target has fewer
  effect entries than the used sources together (the list is never grown).
  Otherwise the spell's properties are rewritten: the cast time becomes the sources' mean, times
  afExtraFactor if the target's casting type was 1 before the call; spell type, casting type and
  delivery come from the first source whose value is not -1; the perk from the first source that
  has one (None if none has); the flag word becomes 1 if any source's is nonzero, else 0.
  Then the target's leading entries receive every source effect in order: its magic effect, area
  and word +0x14 copied, its magnitude times the magnitude factor m, its duration times the
  duration factor d (truncated), and its cost recomputed as
  source cost x m^1.1 x d^1.1 x the cost factor,
  where m counts as 1 when the merged magnitude is 0 or the magic effect's flag 0x400 is set, and
  d counts as 1 when the merged duration is 0 or the flag 0x200 is set. A negative m or d that
  counts gives a cost that is not a number and adds 0. afExtraFactor also scales the magnitude and
  cost of each merged effect whose magnitude is not 0, whose flag 0x400 is clear, and whose magic
  effect is None or has code 1 at +0x88 and either flag 0x2 of the word at +0x38 clear or code 0,
  4, 5 or 34 at +0x78.
  The magicka cost becomes the sum of the effect costs, each taken as cost + 0.5 truncated toward
  zero; target entries past the merged ones keep their contents and do not count.
  If the game deletes or changes a source while the merge runs, the merge still writes no more
  effects than it checked the target could hold: a source that is then None (or the target) adds
  no effects, and a changed one adds what it then holds only as far as that room allows.
  Answers 0 when the sources carry no effects (properties rewritten, magicka cost 0), else 1, or
  the number of merged effects when a merged effect's magic effect has a raw code from 18 to 22 at
  +0x44. }
