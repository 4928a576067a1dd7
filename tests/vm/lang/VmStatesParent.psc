ScriptName VmStatesParent extends Quest
{ The parent of VmStatesChild, with a state of its own. }

String Function Who()
    Return "parent"
EndFunction

String Function Where()
    Return "parent's empty state"
EndFunction

State A
    String Function Who()
        Return "parent in A"
    EndFunction
    String Function Where()
        Return "parent in A"
    EndFunction
EndState
