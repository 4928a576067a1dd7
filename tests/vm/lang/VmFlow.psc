ScriptName VmFlow
{ If with ElseIf chains, each branch taken once, only the first true one running; If without
  Else; While, nested, and left early by Return; a condition of each kind; a local declared
  without a value in a loop keeps its value from the last time round; falling off the end
  of a function returns None, which a non-object variable takes as its type's default with a
  warning. }
; run: Main
; expect: one
; expect: two or three
; expect: two or three
; expect: other
; expect: no Else
; expect: 3
; expect: 12
; expect: -11
; expect: -1
; expect: warning: Assigning None to a non-object variable named "::temp7" @Main:78
; expect: 0
; expect: string
; expect: array
; expect: 123

String Function Pick(Int n)
    If n == 1
        Return "one"
    ElseIf n == 2 || n == 3
        Return "two or three"
    ElseIf n == 3
        Return "never"
    Else
        Return "other"
    EndIf
    Return "after"
EndFunction

Int Function FirstAbove(Int[] values, Int limit)
    Int i = 0
    While i < values.Length
        If values[i] > limit
            Return i
        EndIf
        i += 1
    EndWhile
    Return -1
EndFunction

Int Function NoReturn()
EndFunction

Function Main()
    Debug.Trace(Pick(1))
    Debug.Trace(Pick(2))
    Debug.Trace(Pick(3))
    Debug.Trace(Pick(4))
    If Pick(1) == "ONE"
        Debug.Trace("no Else")
    EndIf
    If Pick(2) == "one"
        Debug.Trace("not here")
    EndIf
    Int[] v = new Int[5]
    v[3] = 9
    v[4] = 10
    Debug.Trace("" + FirstAbove(v, 5))
    Int total = 0
    Int i = 0
    While i < 3
        Int j = 0
        While j < i + 1
            total += i + j
            j += 1
        EndWhile
        i += 1
    EndWhile
    Debug.Trace("" + total)
    Debug.Trace("" + FirstAbove(v, 10) + 1)
    Debug.Trace("" + FirstAbove(None, 0))
    Debug.Trace("" + NoReturn())
    If "text"
        Debug.Trace("string")
    EndIf
    If v
        Debug.Trace("array")
    EndIf
    If None
        Debug.Trace("not None")
    EndIf
    String seen = ""
    i = 0
    While i < 3
        Int kept
        kept += 1
        seen += kept
        i += 1
    EndWhile
    Debug.Trace(seen)
EndFunction
