ScriptName VmCallsBase
{ The parent of VmCalls. }

String Function Name()
    Return "base"
EndFunction

String Function Says()
    Return "base says " + Name()
EndFunction
