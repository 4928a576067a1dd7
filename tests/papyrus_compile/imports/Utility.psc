Scriptname Utility Hidden
{Declarations written for velko-pex's tests from the documented signatures.}

Function Wait(Float afSeconds) global native
Float Function GetCurrentRealTime() global native
Int Function RandomInt(Int aiMin = 0, Int aiMax = 100) global native
Float Function RandomFloat(Float afMin = 0.0, Float afMax = 1.0) global native
