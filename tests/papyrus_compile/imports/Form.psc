Scriptname Form Hidden
{Declarations written for velko-pex's tests from the documented signatures.}

Int Function GetFormID() native
Int Function GetType() native
String Function GetName() native
Float Function GetWeight() native
Bool Function HasKeyword(Keyword akKeyword) native
Event OnInit()
EndEvent
