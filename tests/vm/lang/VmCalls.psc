ScriptName VmCalls extends VmCallsBase
{ A call on self, the parent's version through Parent, and a Global function. }
; run: Main
; expect: child
; expect: base
; expect: 5

String Function Name()
    Return "child"
EndFunction

Int Function Sum(Int a, Int b) Global
    Return a + b
EndFunction

Function Main()
    Debug.Trace(Name())
    Debug.Trace(Parent.Name())
    Debug.Trace("" + Sum(2, 3))
EndFunction
