Scriptname ShapesBase Extends Quest
{A parent script for velko-pex's tests.}

Form Property ParentAutoProp Auto
Function Go()
EndFunction
