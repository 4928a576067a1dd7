ScriptName VmGrandchild extends VmArgs
{ Three scripts deep: Parent reaches a function two scripts up, whose code calls the
  grandchild's override; Parent.Name() is the parent's; a Global of the chain by its script. }
; run: Main
; expect: base says grandchild
; expect: child
; expect: 24

String Function Name()
    Return "grandchild"
EndFunction

Function Main()
    Debug.Trace(Parent.Says())
    Debug.Trace(Parent.Name())
    Debug.Trace("" + VmArgs.Factorial(4))
EndFunction
