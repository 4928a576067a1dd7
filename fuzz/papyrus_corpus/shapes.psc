Scriptname T extends Quest
Import Utility
Int Property P = 2 Auto
Float[] values
Int Function Sum(Int a, Int b = 3) Global
  Return a + b * 2 - (a % 4) / 1
EndFunction
Event OnUpdate()
  Int i = 0
  values = new Float[10]
  While i < values.Length && !IsRunning() || P != 0
    values[i] = i as Float + RandomFloat(afMax = 2.0)
    i += 1
    If i > 5
      Return
    ElseIf i == 2
      Debug.Trace("two " + values.Find(2.0))
    Else
      GotoState("Busy")
    EndIf
  EndWhile
EndEvent
State Busy
  Event OnUpdate()
    Parent.OnUpdate()
  EndEvent
EndState
