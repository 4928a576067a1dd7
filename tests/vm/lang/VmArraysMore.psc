ScriptName VmArraysMore
{ Arrays: defaults of each element type, Find and RFind with a start index, start indexes out
  of range, element compound assignment, arrays shared by reference, Length and searches of a
  None array, reads and writes out of range going on with the element type's default. }
; run: Main
; expect: defaults: 0 0.000000 False  None
; expect: Find: 1 3 -1 3 1 -1
; expect: error: Array start index 4 is out of range (0-3) @Main:40
; expect: -1
; expect: error: Array start index 7 is out of range (-1-3) @Main:42
; expect: -1
; expect: compound: 9 6
; expect: shared: 5
; expect: strings: 1 1
; expect: objects: 0 1
; expect: nothing: 0
; expect: error: Variable nothing isn't an array and cannot be searched @Main:57
; expect: -1
; expect: error: Array index -1 is out of range (0-3) @Main:59
; expect: read: 0
; expect: error: Array index 4 is out of range (0-3) @Main:61
; expect: error: Cannot read element 0 of nothing, which is None @Main:62
; expect: error: Cannot set element 1 of nothing, which is None @Main:63
; expect: after: [2, 9, 8, 2]

VmArraysMore Property Nobody Auto

Function Main()
    Int[] ints = new Int[4]
    Float[] floats = new Float[1]
    Bool[] bools = new Bool[1]
    String[] strs = new String[1]
    VmArraysMore[] objs = new VmArraysMore[2]
    Debug.Trace("defaults: " + ints[0] + " " + floats[0] + " " + bools[0] + " " + strs[0] + " " + objs[1])
    ints[0] = 2
    ints[1] = 7
    ints[3] = 7
    ints[2] = 0
    Debug.Trace("Find: " + ints.Find(7) + " " + ints.Find(7, 2) + " " + ints.Find(2, 1) + " " + ints.RFind(7) + " " + ints.RFind(7, 2) + " " + ints.RFind(7, 0))
    Int r = ints.Find(7, 4)
    Debug.Trace("" + r)
    r = ints.RFind(7, 7)
    Debug.Trace("" + r)
    ints[1] += 2
    ints[2] -= -6
    Debug.Trace("compound: " + ints[1] + " " + ints[2])
    Int[] alias = ints
    alias[2] = 5
    Debug.Trace("shared: " + ints[2])
    strs = new String[3]
    strs[1] = "Hello"
    Debug.Trace("strings: " + strs.Find("hELLO") + " " + strs.RFind("hello"))
    objs[1] = self
    Debug.Trace("objects: " + objs.Find(None) + " " + objs.Find(self))
    Int[] nothing
    Debug.Trace("nothing: " + nothing.Length)
    r = nothing.Find(1)
    Debug.Trace("" + r)
    r = ints[-1]
    Debug.Trace("read: " + r)
    ints[4] = 1
    r = nothing[0]
    nothing[1] = 3
    ints[2] = 8
    ints[3] = ints[0]
    Debug.Trace("after: " + ints)
EndFunction
