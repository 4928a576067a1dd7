ScriptName VmStatesChild extends VmStatesParent
{ States across a parent script: each script of the chain, child first, is asked for its current
  state's function, then its empty state's; Parent starts at the parent, in the same state; a
  state named without regard to case. }
; run: Main
; expect: child parent parent's empty state
; expect: child parent in A parent in A
; expect: A
; expect: child parent in A a

String Function Who()
    Return "child"
EndFunction

Function Main()
    Debug.Trace(Who() + " " + Parent.Who() + " " + Where())
    GotoState("A")
    Debug.Trace(Who() + " " + Parent.Who() + " " + Where())
    Debug.Trace(GetState())
    GotoState("")
    GotoState("a")
    Debug.Trace(Who() + " " + Where() + " " + GetState())
EndFunction
