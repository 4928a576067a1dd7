ScriptName VmPropertiesMore extends VmPropertiesBase
{ Properties: compound assignment on an own full property (Get, then Set), on an auto property
  reached through self (propget and propset), on a parent's auto property named by its
  variable; a parent's full property; a Get-only property; AutoReadOnly; Get and Set on None
  go on with the default. }
; run: Main
; expect: get
; expect: set 12
; expect: get
; expect: 12
; expect: 8
; expect: 13
; expect: 6 from parent
; expect: 42 3.500000
; expect: 12 16 8
; expect: error: Cannot get property "Count" on a None object @Main:56
; expect: 0
; expect: error: Cannot set property "Count" on a None object @Main:58
; expect: error: Cannot get property "Count" on a None object @Main:59
; expect: error: Cannot set property "Count" on a None object @Main:59

Int stored = 10
Int Property Full
    Int Function Get()
        Debug.Trace("get")
        Return stored
    EndFunction
    Function Set(Int value)
        Debug.Trace("set " + value)
        stored = value
    EndFunction
EndProperty

Int Property Count = 5 Auto
Int Property Answer = 42 AutoReadOnly
Float Property Ratio
    Float Function Get()
        Return stored / 4.0 + 0.5
    EndFunction
EndProperty
VmPropertiesMore Property Nobody Auto

Function Main()
    Full += 2
    Debug.Trace("" + Full)
    self.Count += 3
    Debug.Trace("" + Count)
    Count = Count + self.Count - 3
    Debug.Trace("" + self.Count)
    Inherited *= 2
    Debug.Trace(Inherited + " from parent")
    Debug.Trace(Answer + " " + (Ratio - 0.0))
    Int before = Doubled
    Doubled += 5
    Debug.Trace(before + " " + self.Doubled + " " + Inherited)
    Int n = Nobody.Count
    Debug.Trace("" + n)
    Nobody.Count = 1
    Nobody.Count += 1
EndFunction
