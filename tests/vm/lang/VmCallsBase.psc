ScriptName VmCallsBase
{ The parent of VmCalls. }

String Function Name()
    Return "base"
EndFunction
