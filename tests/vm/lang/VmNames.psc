ScriptName VmNames extends VmCallsBase
{ Names without regard to case; script variables at their types' defaults or initial values, one
  used above its declaration; an imported Global called unqualified; a parent's function called
  without Parent; an omitted object argument (None) and a child passed to a parent-typed
  parameter; Return leaving a None function early; += on a String element. }
; run: Main
; expect: defaults: 0 0.000000 False  None None 0
; expect: initial: -3 0.125000 True text
; expect: 7
; expect: 5
; expect: base says base
; expect: got None
; expect: got [VmNames <Obj (00000100)>]
; expect: early
; expect: [ab, None]

Import VmCalls

Int vInt
Float vFloat
Bool vBool
String vString
VmNames vObject
Int[] vArray

Function Main()
    debug.trace("defaults: " + vint + " " + VFLOAT + " " + vBool + " " + vString + " " + vObject + " " + vArray + " " + VARRAY.length)
    Debug.Trace("initial: " + later + " " + laterFloat + " " + laterBool + " " + laterString)
    iNT Local = 3
    LOCAL += 4
    Debug.Trace("" + local)
    Debug.Trace("" + Sum(2, 3))
    Debug.Trace(Says())
    Takes()
    Takes(self)
    Early(True)
    String[] s = new String[2]
    s[0] = "a"
    s[0] += "b"
    s[1] += None
    Debug.Trace("" + s)
EndFunction

Function Takes(VmCallsBase o = None)
    Debug.Trace("got " + o)
EndFunction

Function Early(Bool leave)
    If leave
        Debug.Trace("early")
        Return
    EndIf
    Debug.Trace("not early")
EndFunction

Int later = -3
Float laterFloat = 0.125
Bool laterBool = True
String laterString = "text"
