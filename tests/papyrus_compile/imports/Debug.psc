Scriptname Debug Hidden
{Declarations written for velko-pex's tests from the documented signatures.}

Function Trace(String asTextToPrint, Int aiSeverity = 0) global native
Function Notification(String asNotificationText) global native
Function MessageBox(String asMessageBoxText) global native
