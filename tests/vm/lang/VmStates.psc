ScriptName VmStates extends Quest
{ GotoState: onEndState in the old state, then onBeginState in the new one; look-up in the
  current state, then the empty state. }
; run: Main
; expect: empty
; expect: leaving the empty state
; expect: entered Busy
; expect: busy
; expect: Busy

String Function Who()
    Return "empty"
EndFunction

Event OnEndState()
    Debug.Trace("leaving the empty state")
EndEvent

Function Main()
    Debug.Trace(Who())
    GotoState("Busy")
    Debug.Trace(Who())
    Debug.Trace(GetState())
EndFunction

State Busy
    Event OnBeginState()
        Debug.Trace("entered Busy")
    EndEvent

    String Function Who()
        Return "busy"
    EndFunction
EndState
