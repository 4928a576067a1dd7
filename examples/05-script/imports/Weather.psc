ScriptName Weather extends Form Hidden
