ScriptName VmEvents extends Quest
{ OnInit, then an update on the virtual clock. }
; run: @OnInit
; run: +3.0
; expect: init
; expect: update

Event OnInit()
    Debug.Trace("init")
    RegisterForSingleUpdate(2.0)
EndEvent

Event OnUpdate()
    Debug.Trace("update")
EndEvent
