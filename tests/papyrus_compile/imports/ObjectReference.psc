Scriptname ObjectReference Extends Form Hidden
{Declarations written for velko-pex's tests from the documented signatures.}

Bool Function Activate(ObjectReference akActivator, Bool abDefaultProcessingOnly = False) native
Function Disable(Bool abFadeOut = False) native
Function Enable(Bool abFadeIn = False) native
Float Function GetDistance(ObjectReference akOther) native
Function MoveTo(ObjectReference akTarget, Float afXOffset = 0.0, Float afYOffset = 0.0, Float afZOffset = 0.0, Bool abMatchRotation = True) native
Event OnActivate(ObjectReference akActionRef)
EndEvent
