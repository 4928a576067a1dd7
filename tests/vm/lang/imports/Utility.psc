ScriptName Utility Hidden

Function Wait(Float afSeconds) global native
