ScriptName FireAndIceQuest extends Quest
{Merges the quest's spells into one, then lights the camp and clears the sky.}

Spell Property Target Auto
Spell[] Property Sources Auto
Light Property CampFire Auto
Weather Property Sky Auto

Event OnInit()
    Debug.Trace("FireAndIce: " + Sources.Length + " spells to merge")
EndEvent

Function MergeThem()
    Float[] magnitudes = new Float[2]
    Float[] durations = new Float[2]
    Float[] costs = new Float[2]
    Int i = 0
    While i < Sources.Length
        magnitudes[i] = 2.0 - i
        durations[i] = 1.5 - i * 0.5
        costs[i] = 1.0
        Debug.Trace("source " + i + " has type " + VelkoToolsPluginScript.GetSpellType(Sources[i]))
        i += 1
    EndWhile
    Int merged = VelkoToolsPluginScript.MergeSpells(Target, Sources, magnitudes, durations, costs, 2.0)
    Debug.Trace("MergeSpells gave " + merged)
    RegisterForSingleUpdate(5.0)
EndFunction

Event OnUpdate()
    VelkoToolsPluginScript.SetLightRadius(CampFire, 512)
    VelkoToolsPluginScript.SetLightInt(CampFire, 2, 0x00FF8040)
    VelkoToolsPluginScript.SetWeatherInt(Sky, 0, 200)
    Debug.Trace("camp fire radius " + VelkoToolsPluginScript.GetLightRadius(CampFire))
EndEvent
