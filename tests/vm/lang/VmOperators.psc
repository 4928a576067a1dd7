ScriptName VmOperators
{ Each arithmetic, compound and unary operator on Int and Float, precedence, 32-bit wrap both
  ways, the extreme and hexadecimal literals, Float's single precision, and division and modulo
  by zero, which log an error where they happen and go on. }
; run: Main
; expect: 11
; expect: 3
; expect: -6
; expect: 2
; expect: -1
; expect: 2.500000
; expect: -1.250000
; expect: 6.000000
; expect: 0.250000
; expect: 255
; expect: 2147483647
; expect: -2
; expect: 9
; expect: 3.500000
; expect: -2147483648 -1 8 2147483648.000000 16777216.000000 -2147483648
; expect: 5 -2 3.000000 -0.750000 -5.000000
; expect: error: Divide by zero @Main:58
; expect: error: Divide by zero @Main:59
; expect: error: Divide by zero @Main:61
; expect: went on

Function Main()
    Int a = 5
    Int b = 3
    Debug.Trace("" + (a + b * 2))
    Debug.Trace("" + (a - b + 1))
    Debug.Trace("" + -(a + 1))
    Debug.Trace("" + a % b)
    Debug.Trace("" + (-a) / 3)
    Float f = 5.0
    Debug.Trace("" + f / 2)
    Debug.Trace("" + -(f / 4.0))
    Debug.Trace("" + (f + 1) * 1.0)
    Debug.Trace("" + (1.0 / 4))
    Debug.Trace("" + 0xFF)
    Int low = -2147483647
    Debug.Trace("" + (low - 2))
    Debug.Trace("" + 2147483647 * 2)
    Debug.Trace("" + ((a - b) * (a - 2) + b))
    Debug.Trace("" + (a / 2 + 1.5))
    Int m = -2147483648
    Debug.Trace(m + " " + 0xFFFFFFFF + " " + (5 - -3) + " " + (2147483647 + 1 as Float) + " " + (16777217 as Float) + " " + (-m))
    Int c = 17
    c /= 3
    Int d = -17
    d %= 5
    Float g = 1.5
    g *= 2
    Float h = 0.25
    h -= 1
    Debug.Trace(c + " " + d + " " + g + " " + h + " " + (-c as Float))
    Int r = 7
    r = r / (a - 5)
    r = r % (b - 3)
    f = 1.5
    f = f / 0.0
    Debug.Trace("went on")
EndFunction
