Scriptname Quest Extends Form Hidden
{Declarations written for velko-pex's tests from the documented signatures.}

Bool Function Start() native
Function Stop() native
Int Function GetStage() native
Bool Function SetStage(Int aiStage) native
Bool Function IsRunning() native
Event OnUpdate()
EndEvent
