ScriptName Form Hidden

Function RegisterForSingleUpdate(Float afInterval) native
