ScriptName VmLogic
{ && and || stop at the first operand that settles them (the other's side effect does not
  happen), take operands of every kind by their truth values, and give Bools; ! on each kind;
  comparisons across Int and Float, Strings without regard to case, objects by identity; an
  expression alone as a statement. }
; run: Main
; expect: left
; expect: False
; expect: left
; expect: True
; expect: left
; expect: right
; expect: True
; expect: left
; expect: right
; expect: False
; expect: True
; expect: True
; expect: False
; expect: True
; expect: True
; expect: False
; expect: True
; expect: True False True False
; expect: True False False True
; expect: True True False True
; expect: False True True False
; expect: statement
; expect: statement right
; expect: True False True False

VmLogic Property Nobody Auto

Bool Function Side(String what, Bool result)
    Debug.Trace(what)
    Return result
EndFunction

Function Main()
    Debug.Trace("" + (Side("left", False) && Side("right", True)))
    Debug.Trace("" + (Side("left", True) || Side("right", False)))
    Debug.Trace("" + (Side("left", True) && Side("right", True)))
    Debug.Trace("" + (Side("left", False) || Side("right", False)))
    Int zero = 0
    String empty = ""
    Int[] nothing
    Debug.Trace("" + (zero || "x"))
    Debug.Trace("" + (self && 2.5))
    Debug.Trace("" + (Nobody || nothing))
    Debug.Trace("" + (empty || 0.0 || new Bool[1]))
    Debug.Trace("" + (!zero))
    Debug.Trace("" + (!"a"))
    Debug.Trace("" + (!Nobody && !nothing && !empty))
    Debug.Trace((1 == 1.0) + " " + (2 < 1.5) + " " + (-1 <= -1) + " " + (3 > 3))
    Debug.Trace(("Abc" == "aBC") + " " + ("Abc" != "abc") + " " + ("a" == "b") + " " + ("" == empty))
    Debug.Trace((self == self) + " " + (Nobody == None) + " " + (self == None) + " " + (self != Nobody))
    Debug.Trace((True == 0) + " " + (2.0 >= 2) + " " + (0.5 > 0) + " " + (10 < 9.5))
    Side("statement", False) || Side("statement right", True)
    Debug.Trace(("5" == 5) + " " + ("1.5" == "1.500000" || "x" == "y") + " " + ("True" == True) + " " + (5 == "5.0"))
EndFunction
