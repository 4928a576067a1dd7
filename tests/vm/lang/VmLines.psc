ScriptName VmLines
{ Errors report the line of the statement that failed: an ElseIf condition, a While condition
  the last time it is tested, a Return's value, a call's argument, a full property's Get. }
; run: Main
; expect: error: Array index 3 is out of range (0-2) @Main:29
; expect: error: Array index 3 is out of range (0-2) @Main:32
; expect: error: Array index 9 is out of range (0-2) @Element:16
; expect: error: Array index 4 is out of range (0-2) @Main:36
; expect: 0
; expect: error: Array index 7 is out of range (0-2) @Broken:21
; expect: done 3

Int[] values

Int Function Element(Int i)
    Return values[i]
EndFunction

Int Property Broken
    Int Function Get()
        Return values[7]
    EndFunction
EndProperty

Function Main()
    values = new Int[3]
    values[0] = 1
    If values[0] == 2
    ElseIf values[3] == 1
    EndIf
    Int i = 0
    While values[i] != 5 && i < 3
        i += 1
    EndWhile
    Element(9)
    Debug.Trace("" + values[4])
    Int b = Broken
    Debug.Trace("done " + i)
EndFunction
