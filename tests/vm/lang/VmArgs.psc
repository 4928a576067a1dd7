ScriptName VmArgs extends VmCallsBase
{ Calls: defaults filled for omitted parameters, named arguments in any order, an Int passed to
  a Float parameter, a Parent call whose code calls an overridden function (the child's runs),
  recursion of a Global, an event called like a function, a call's result used in an
  expression; events sent: one only the parent handles, named in another case, and one nobody
  handles (nothing happens). }
; run: Main
; run: @oninit
; run: @OnNothingHandles
; expect: 1 2.000000 x
; expect: 5 2.000000 x
; expect: 5 0.500000 y
; expect: 1 3.000000 z
; expect: 1 7.000000 x
; expect: base says child
; expect: 120
; expect: event 4
; expect: 9
; expect: base init

String Function Show(Int a = 1, Float b = 2.0, String c = "x")
    Return a + " " + b + " " + c
EndFunction

String Function Name()
    Return "child"
EndFunction

Int Function Factorial(Int n) Global
    If n <= 1
        Return 1
    EndIf
    Return n * Factorial(n - 1)
EndFunction

Event OnSomething(Int n)
    Debug.Trace("event " + n)
EndEvent

Int Function Twice(Int n)
    Return n * 2
EndFunction

Function Main()
    Debug.Trace(Show())
    Debug.Trace(Show(5))
    Debug.Trace(Show(5, 0.5, "y"))
    Debug.Trace(Show(c = "z", b = 3))
    Debug.Trace(Show(b = 7))
    Debug.Trace(Parent.Says())
    Debug.Trace("" + Factorial(5))
    OnSomething(4)
    Debug.Trace("" + (Twice(Twice(2)) + Twice(1) - 1 + self.Twice(1) - 2))
EndFunction
