Scriptname Actor Extends ObjectReference Hidden
{Declarations written for velko-pex's tests from the documented signatures.}

Float Function GetActorValue(String asValueName) native
Function SetActorValue(String asValueName, Float afValue) native
Bool Function IsDead() native
Int Function GetLevel() native
