ScriptName Spell extends Form Hidden
