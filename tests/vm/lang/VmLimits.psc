ScriptName VmLimits
{ A call chain that never ends is stopped at the depth limit (Main and 255 calls deep), which
  ends only that run: the object keeps what the run did before, and the next run starts afresh. }
; run: Main
; run: After
; expect: error: the call depth limit of 256 was reached calling VmLimits.Deeper() @Deeper:13
; expect: after 255

Int depth

Function Deeper()
    depth += 1
    Deeper()
    Debug.Trace("never")
EndFunction

Function Main()
    Deeper()
    Debug.Trace("never either")
EndFunction

Function After()
    Debug.Trace("after " + depth)
EndFunction
