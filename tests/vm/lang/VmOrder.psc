ScriptName VmOrder
{ Evaluation order and count: operands and arguments left to right, an index or object of a
  compound assignment evaluated once, a While condition each time round; arrays and objects
  compared by identity; Float arithmetic in single precision. }
; run: Main
; expect: a
; expect: b
; expect: ab
; expect: 1
; expect: 2
; expect: 3
; expect: 1 2 3
; expect: 1
; expect: [0, 5, 0]
; expect: 1
; expect: 4
; expect: [1, 5, 7]
; expect: obj 6
; expect: 1
; expect: 2
; expect: 3
; expect: loops 2
; expect: obj 7
; expect: True False True
; expect: True False

Int calls
Int Property Count = 6 Auto
Int[] values

String Function Say(String s)
    Debug.Trace(s)
    Return s
EndFunction

Int Function Next()
    calls += 1
    Debug.Trace("" + calls)
    Return calls
EndFunction

String Function Three(Int a, Int b, Int c)
    Return a + " " + b + " " + c
EndFunction

VmOrder Function Me()
    Debug.Trace("obj " + Count)
    Return self
EndFunction

Int[] Function Stored()
    Debug.Trace("" + values.Find(5))
    Return values
EndFunction

Function Main()
    Debug.Trace(Say("a") + Say("b"))
    Debug.Trace(Three(Next(), Next(), Next()))
    calls = 0
    values = new Int[3]
    values[Next()] += 5
    Debug.Trace("" + values)
    calls = 3
    Int[] more = values
    Stored()[Next() - 4] += 1
    more[2] = 7
    Debug.Trace("" + values)
    Me().Count += 1
    calls = 0
    Int loops = 0
    While Next() < 3
        loops += 1
    EndWhile
    Debug.Trace("loops " + loops)
    Int[] other = new Int[3]
    Debug.Trace((more == values) + " " + (other == values) + " " + (Me() == self))
    Float x = 0.1
    Debug.Trace((x + 0.2 == 0.3) + " " + (16777216.0 + 1.0 != 16777216.0))
EndFunction
