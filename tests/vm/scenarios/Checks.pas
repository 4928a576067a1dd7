; Calls into VelkoToolsPluginScript with one finding of each kind, for
; velko-host check, and calls that are fine.
.script Checks extends Quest
.var Light ::Lamp_var
.var Spell ::Bolt_var
.property Light Lamp auto ::Lamp_var
.property Spell Bolt auto ::Bolt_var
.function Calls
.local Int ::temp0
.local Float ::temp1
.local Int n
.local String text
callstatic VelkoToolsPluginScript SetLightInt ::NoneVar ::Lamp_var 2 16744512
callstatic VelkoToolsPluginScript SetLightInt ::NoneVar ::Lamp_var 11 0
callstatic VelkoToolsPluginScript GetSpellRange ::temp0 ::Bolt_var
callstatic VelkoToolsPluginScript GetSpellType ::temp0 ::Bolt_var 1
callstatic VelkoToolsPluginScript GetLightRadius ::temp0 ::Bolt_var
callstatic VelkoToolsPluginScript SetLightRadius ::NoneVar ::Lamp_var text
cast ::temp0 -1
callstatic VelkoToolsPluginScript GetSpellNthMagicEffectCost ::temp1 ::Bolt_var ::temp0
callstatic VelkoToolsPluginScript SetSpellNthMagicEffectCost ::NoneVar ::Bolt_var n 0
callstatic VelkoToolsPluginScript SetWeatherInt ::NoneVar none 12 300
.end
