; A script with the mistakes a run reports: a call on None, an index out of
; range, and a While that never ends.
.script Mistakes extends Quest
.var Spell ::Missing_var
.property Spell Missing auto ::Missing_var
.function CallsOnNone
.local Int ::temp0
.local Int[] a
.local Int x
callstatic VelkoToolsPluginScript GetSpellType ::temp0 ::Missing_var
callmethod GetName ::Missing_var ::NoneVar
array_create a 2
array_getelement x a 5
callstatic Debug Trace ::NoneVar "went on" 0
.end
.function Forever
.local Int i
again:
iadd i i 1
jmp again
.end
.function Answers
.local Form p
.local String ::s
callstatic Game GetPlayer p
cast ::s p
callstatic Debug Trace ::NoneVar ::s 0
callstatic Game GetFormFromFile p 20 "x.esp"
callstatic Game GetFormFromFile p 21 "x.esp"
.end
