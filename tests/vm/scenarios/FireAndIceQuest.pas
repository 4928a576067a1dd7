; examples/05-script/FireAndIceQuest.psc in the instructions the editor's
; compiler writes for it: casts into temps, ::NoneVar, autovars by name.
.script FireAndIceQuest extends Quest
.var Spell ::Target_var
.var Spell[] ::Sources_var
.var Light ::CampFire_var
.var Weather ::Sky_var
.property Spell Target auto ::Target_var
.property Spell[] Sources auto ::Sources_var
.property Light CampFire auto ::CampFire_var
.property Weather Sky auto ::Sky_var
.function OnInit
.local Int ::temp0
.local String ::temp1
array_length ::temp0 ::Sources_var
cast ::temp1 ::temp0
strcat ::temp1 "FireAndIce: " ::temp1
strcat ::temp1 ::temp1 " spells to merge"
callstatic Debug Trace ::NoneVar ::temp1 0
.end
.function MergeThem
.local Float[] magnitudes
.local Float[] durations
.local Float[] costs
.local Int i
.local Int merged
.local Float[] ::temp0
.local Int ::temp1
.local Bool ::temp2
.local Float ::temp3
.local Float ::temp4
.local String ::temp5
.local Spell ::temp6
.local Int ::temp7
.local String ::temp8
array_create ::temp0 2
assign magnitudes ::temp0
array_create ::temp0 2
assign durations ::temp0
array_create ::temp0 2
assign costs ::temp0
assign i 0
cond:
array_length ::temp1 ::Sources_var
cmp_lt ::temp2 i ::temp1
jmpf ::temp2 done
cast ::temp3 i
fsub ::temp3 2.0 ::temp3
array_setelement magnitudes i ::temp3
cast ::temp3 i
fmul ::temp3 ::temp3 0.5
fsub ::temp4 1.5 ::temp3
array_setelement durations i ::temp4
array_setelement costs i 1.0
cast ::temp5 i
strcat ::temp5 "source " ::temp5
strcat ::temp5 ::temp5 " has type "
array_getelement ::temp6 ::Sources_var i
callstatic VelkoToolsPluginScript GetSpellType ::temp7 ::temp6
cast ::temp8 ::temp7
strcat ::temp5 ::temp5 ::temp8
callstatic Debug Trace ::NoneVar ::temp5 0
iadd i i 1
jmp cond
done:
callstatic VelkoToolsPluginScript MergeSpells ::temp7 ::Target_var ::Sources_var magnitudes durations costs 2.0
assign merged ::temp7
cast ::temp5 merged
strcat ::temp5 "MergeSpells gave " ::temp5
callstatic Debug Trace ::NoneVar ::temp5 0
callmethod RegisterForSingleUpdate self ::NoneVar 5.0
.end
.function OnUpdate
.local Int ::temp0
.local String ::temp1
callstatic VelkoToolsPluginScript SetLightRadius ::NoneVar ::CampFire_var 512
callstatic VelkoToolsPluginScript SetLightInt ::NoneVar ::CampFire_var 2 16744512
callstatic VelkoToolsPluginScript SetWeatherInt ::NoneVar ::Sky_var 0 200
callstatic VelkoToolsPluginScript GetLightRadius ::temp0 ::CampFire_var
cast ::temp1 ::temp0
strcat ::temp1 "camp fire radius " ::temp1
callstatic Debug Trace ::NoneVar ::temp1 0
.end
