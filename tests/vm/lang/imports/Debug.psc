ScriptName Debug Hidden
{ The declarations FireAndIceQuest uses, from the documented signatures. }

Function Trace(String asTextToPrint, Int aiSeverity = 0) global native
