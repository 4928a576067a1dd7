Scriptname T Conditional Hidden
{Counts.}
Int Property Count = 3 Auto Conditional
{How many.}
Float Property Rate = 1.5 AutoReadOnly
String label = "x"
Quest Property Owner Auto Hidden
Int Property Doubled
  Int Function Get()
    Return Count * 2
  EndFunction
  Function Set(Int value)
    Count = value / 2
  EndFunction
EndProperty
Function Bump()
  Count += 1
  If Count > 10
    GotoState("Full")
  EndIf
EndFunction
Auto State Idle
  Function Bump()
    Debug.Trace(label)
  EndFunction
EndState
State Full
  Event OnBeginState()
    label = GetState()
  EndEvent
EndState
