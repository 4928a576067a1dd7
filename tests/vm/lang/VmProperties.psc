ScriptName VmProperties
{ An auto property, a full one with Get and Set, and a call on None. }
; run: Main
; expect: 3
; expect: set to 9
; expect: 9
; expect: error: Cannot call Main() on a None object, aborting function call @Main:28
; expect: went on

Int Property Count = 3 Auto
VmProperties Property Other Auto

Int stored
Int Property Full
    Int Function Get()
        Return stored
    EndFunction
    Function Set(Int value)
        Debug.Trace("set to " + value)
        stored = value
    EndFunction
EndProperty

Function Main()
    Debug.Trace("" + Count)
    Full = 9
    Debug.Trace("" + Full)
    Other.Main()
    Debug.Trace("went on")
EndFunction
