ScriptName VmUpdates extends Quest
{ Repeating updates on the virtual clock: those due while a script waits run during its Wait, in
  order, and the script goes on after them; UnregisterForUpdate in an update stops the rest. }
; run: Main
; run: +2.0
; run: +5.0
; expect: before the wait
; expect: update 1
; expect: update 2
; expect: after the wait 2
; expect: update 3
; expect: update 4

Int count

Event OnUpdate()
    count += 1
    Debug.Trace("update " + count)
    If count == 4
        UnregisterForUpdate()
    EndIf
EndEvent

Function Main()
    RegisterForUpdate(1.0)
    Debug.Trace("before the wait")
    Utility.Wait(2.5)
    Debug.Trace("after the wait " + count)
EndFunction
