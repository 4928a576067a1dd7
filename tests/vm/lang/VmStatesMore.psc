ScriptName VmStatesMore extends Quest
{ States: the order of onEndState and onBeginState across two switches and a switch to the same
  state, a function the state lacks found in the empty state, an event handled per state, and
  GotoState called from an onBeginState. }
; run: Main
; run: @OnHit
; expect: end in  (state )
; expect: begin in A (state A)
; expect: A.Who
; expect: empty.Other
; expect: end in A (state A)
; expect: begin in A (state A)
; expect: end in A (state A)
; expect: begin in B (state B)
; expect: end in B (state B)
; expect: begin in C (state C)
; expect: C
; expect: hit in C

String Function Who()
    Return "empty.Who"
EndFunction

String Function Other()
    Return "empty.Other"
EndFunction

Event OnHit()
    Debug.Trace("hit in the empty state")
EndEvent

Event OnBeginState()
    Debug.Trace("begin in the empty state")
EndEvent

Event OnEndState()
    Debug.Trace("end in  (state " + GetState() + ")")
EndEvent

Function Main()
    GotoState("A")
    Debug.Trace(Who())
    Debug.Trace(Other())
    GotoState("A")
    GotoState("B")
    Debug.Trace(GetState())
EndFunction

State A
    Event OnBeginState()
        Debug.Trace("begin in A (state " + GetState() + ")")
    EndEvent
    Event OnEndState()
        Debug.Trace("end in A (state " + GetState() + ")")
    EndEvent
    String Function Who()
        Return "A.Who"
    EndFunction
EndState

State B
    Event OnBeginState()
        Debug.Trace("begin in B (state " + GetState() + ")")
        GotoState("C")
    EndEvent
    Event OnEndState()
        Debug.Trace("end in B (state " + GetState() + ")")
    EndEvent
EndState

State C
    Event OnBeginState()
        Debug.Trace("begin in C (state " + GetState() + ")")
    EndEvent
    Event OnHit()
        Debug.Trace("hit in C")
    EndEvent
EndState
