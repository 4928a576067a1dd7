Scriptname OtherModScript extends Quest
{ Another mod's script, installed in the tests under this plugin's file name. }

Int Function GetSpellType(Spell akSpell) global native
