ScriptName Form Hidden

Function RegisterForSingleUpdate(Float afInterval) native
Function RegisterForUpdate(Float afInterval) native
Function UnregisterForUpdate() native
