ScriptName Light extends Form Hidden
