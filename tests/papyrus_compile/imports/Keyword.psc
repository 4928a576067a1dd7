Scriptname Keyword Extends Form Hidden
{Declarations written for velko-pex's tests from the documented signatures.}

String Function GetString() native
