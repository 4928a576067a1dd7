ScriptName VmNoneCalls
{ Calls on None and errors in a callee: each is logged where it happens, the function called on
  None does not run, and the callers go on; the result of a call on None is None, logged when
  it is stored into a temporary of a type that is no object. }
; run: Main
; expect: error: Cannot call Value() on a None object, aborting function call @Main:34
; expect: warning: Assigning None to a non-object variable named "::temp2" @Main:34
; expect: error: Cannot call Me() on a None object, aborting function call @Main:35
; expect: None
; expect: error: Array index 3 is out of range (0-0) @Failing:23
; expect: callee went on
; expect: caller went on 0

VmNoneCalls Property Nobody Auto

Int Function Value()
    Debug.Trace("not on None")
    Return 1
EndFunction

Int Function Failing()
    Int[] a = new Int[1]
    a[3] = 1
    Debug.Trace("callee went on")
    Return a[0]
EndFunction

VmNoneCalls Function Me()
    Debug.Trace("not on None")
    Return self
EndFunction

Function Main()
    Nobody.Value()
    VmNoneCalls o = Nobody.Me()
    Debug.Trace("" + o)
    Debug.Trace("caller went on " + Failing())
EndFunction
