ScriptName VmCastsAll extends Quest
{ Casts of every pair of kinds the language allows, explicit and implicit: to Bool from each
  kind, to Int and Float from numbers, Bools and Strings, to String from each kind, objects up
  and down the chain, None to arrays and objects; statements continued over lines with \. }
; run: Main
; expect: Bool: False True False True False True True False True False True False
; expect: Int: 10 -1 1 0 12 -3 0 0 2147483647 -2147483648
; expect: Float: 3.000000 1.000000 0.000000 2.500000 -0.250000 0.000000
; expect: String: 7 True None
; expect: up: [VmCastsAll <Obj (00000100)>] True
; expect: down: [VmCastsAll <Obj (00000100)>] True
; expect: sibling: None
; expect: array None: 0 None False
; expect: text: 5 -3 0 1000.000000 0.500000 True 2147483647 True

VmCastsAll Property Nobody Auto

Function Main()
    Int[] one = new Int[1]
    Int[] nothing
    Debug.Trace("Bool: " + (0 as Bool) + " " + (-1 as Bool) + " " + (0.0 as Bool) + " " + (0.001 as Bool) + " " + ("" as Bool) + " " + ("False" as Bool) + " " + \
        (self as Bool) + " " + (Nobody as Bool) + " " + (one as Bool) + " " + (nothing as Bool) + " " + (True as Bool) + " " + (None as Bool))
    Debug.Trace("Int: " + (10.5 as Int) + " " + (-1.9 as Int) + " " + (True as Int) + " " + (False as Int) + " " + \
        ("  12" as Int) + " " + ("-3x" as Int) + " " + ("0x1F" as Int) + " " + ("abc" as Int) + " " + (3000000000.0 as Int) + " " + (-3000000000.0 as Int))
    Float f = 3
    Debug.Trace("Float: " + f + " " + (True as Float) + " " + (False as Float) + " " + ("2.5" as Float) + " " + \
        ("-0.25 left" as Float) + " " + ("x" as Float))
    String s = 7
    String b = True
    String n = None
    Debug.Trace("String: " + s + " " + b + " " + n)
    Form up = self
    Debug.Trace("up: " + up + " " + (up == self))
    VmCastsAll down = up as VmCastsAll
    Debug.Trace("down: " + down + " " + (down == self))
    VmEvents sibling = up as VmEvents
    Debug.Trace("sibling: " + sibling)
    Int[] a = None
    VmCastsAll o = None
    Debug.Trace("array None: " + a.Length + " " + o + " " + (a as Bool))
    Debug.Trace("text: " + ("+5" as Int) + " " + ("  -3" as Int) + " " + ("- 3" as Int) + " " + \
        ("1e3" as Float) + " " + (".5" as Float) + " " + ("0" as Bool) + " " + (2147483647.0 as Int) + " " + \
        (-0.0 == 0.0))
EndFunction
