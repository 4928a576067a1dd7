ScriptName Quest extends Form Hidden
