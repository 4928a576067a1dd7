ScriptName VmArrayProps
{ Arrays held by properties and reached through calls: elements of an auto property's array,
  of a full property's and of another object's written, compounded and searched; an index that
  is itself an element; an element given a call's result. }
; run: Main
; expect: 3 1 [0, 5, 0]
; expect: get
; expect: get
; expect: get
; expect: [2, 0] 2 1
; expect: [0, 6, 1]
; expect: [0, 7, 1] 2
; expect: error: Cannot get property "Kept" on a None object @Main:45
; expect: error: Cannot read element 0 of ::temp0, which is None @Main:45
; expect: went on

Int[] Property Kept Auto
VmArrayProps Property Nobody Auto

Int[] held
Int[] Property Full
    Int[] Function Get()
        Debug.Trace("get")
        Return held
    EndFunction
EndProperty

Int Function One()
    Return 1
EndFunction

Function Main()
    Kept = new Int[3]
    Kept[1] = 5
    Debug.Trace(Kept.Length + " " + Kept.Find(5) + " " + Kept)
    held = new Int[2]
    Full[0] = 2
    Full[0] += 0
    Debug.Trace(Full + " " + held[0] + " " + held.RFind(0))
    self.Kept[1] += 1
    self.Kept[2] = One()
    Debug.Trace("" + Kept)
    Kept[Kept[2]] += 1
    Debug.Trace(Kept + " " + self.Kept.Find(1))
    Int x = Nobody.Kept[0]
    Debug.Trace("went on")
EndFunction
