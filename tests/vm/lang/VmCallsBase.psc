ScriptName VmCallsBase
{ The parent of VmCalls, VmArgs and VmNames. }

String Function Name()
    Return "base"
EndFunction

String Function Says()
    Return "base says " + Name()
EndFunction

Event OnInit()
    Debug.Trace("base init")
EndEvent
