ScriptName VmStrings
{ Concatenation with a value of each kind on either side, left to right, and += on a String;
  escapes in literals; a block comment. }
; run: Main
; expect: n=-42
; expect: 0.500000 f
; expect: True/False
; expect: None
; expect: [VmStrings <Obj (00000100)>]!
; expect: [1, 0, 3]
; expect: [a, , c]
; expect: None
; expect: 12
; expect: 3
; expect: ab1True2.000000
; expect: tab	here "quoted" back\slash
; expect: False

VmStrings Property Nobody Auto

Function Main()
    Debug.Trace("n=" + -42)
    Debug.Trace(0.5 + " f")
    Debug.Trace(True + "/" + False)
    Debug.Trace("" + Nobody)
    Debug.Trace(self + "!")
    Int[] ints = new Int[3]
    ints[0] = 1
    ints[2] = 3
    Debug.Trace("" + ints)
    String[] strs = new String[3]
    strs[0] = "a"
    strs[2] = "c"
    Debug.Trace("" + strs)
    Int[] nothing
    Debug.Trace("" + nothing)
    Debug.Trace("" + 1 + 2)
    Debug.Trace("" + (1 + 2))
    String s = "a"
    s += "b"
    s += 1
    s += True
    s += 2.0
    Debug.Trace(s)
    Debug.Trace("tab\there \"quoted\" back\\slash")
    Debug.Trace("" + ("a\nb" == "a\\nb")) ;/ a block comment
    Debug.Trace("not run") /;
EndFunction
