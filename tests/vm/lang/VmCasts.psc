ScriptName VmCasts
{ Casts between the language's types, and comparisons across them. }
; run: Main
; expect: 5
; expect: -1
; expect: False
; expect: True
; expect: [VmCasts <Obj (00000100)>]
; expect: True
; expect: True

Function Main()
    Debug.Trace("" + ("5 little dwarves!" as Int))
    Debug.Trace("" + (-1.9 as Int))
    Bool b = 0.0
    Debug.Trace("" + b)
    b = "foo"
    Debug.Trace("" + b)
    Debug.Trace("" + self)
    Debug.Trace("" + ("MyString" == "mYsTrInG"))
    Debug.Trace("" + (1 == 1.0))
EndFunction
