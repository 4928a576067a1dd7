ScriptName VmArith
{ Int and Float arithmetic: truncation, remainder sign, 32-bit wrap, Int to Float. }
; run: Main
; expect: 4
; expect: -3
; expect: -2147483648
; expect: 1.500000
; expect: 10
; expect: error: Divide by zero @Main:26

Function Main()
    Int a = 29
    Debug.Trace("" + a / 6)
    Debug.Trace("" + -7 % 4)
    Int big = 2147483647
    Debug.Trace("" + (big + 1))
    Debug.Trace("" + (1 + 0.5))
    Int i = 0
    Int sum = 0
    While i < 5
        sum += i
        i += 1
    EndWhile
    Debug.Trace("" + sum)
    Int zero = 0
    Int q = 1 / zero
EndFunction
