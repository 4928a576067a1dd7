ScriptName Debug Hidden
{ The declarations the cases use, from the documented signatures. }

Function Trace(String asTextToPrint, Int aiSeverity = 0) global native
