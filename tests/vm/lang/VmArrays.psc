ScriptName VmArrays
{ Arrays: creation, defaults, Find and RFind, Length, an index out of range. }
; run: Main
; expect: 3
; expect: 0
; expect: 0
; expect: 2
; expect: -1
; expect: error: Array index 5 is out of range (0-2) @Main:21
; expect: went on

Function Main()
    Int[] a = new Int[3]
    a[0] = 7
    a[2] = 7
    Debug.Trace("" + a.Length)
    Debug.Trace("" + a[1])
    Debug.Trace("" + a.Find(7))
    Debug.Trace("" + a.RFind(7))
    Debug.Trace("" + a.Find(9))
    Int x = a[5]
    Debug.Trace("went on")
EndFunction
