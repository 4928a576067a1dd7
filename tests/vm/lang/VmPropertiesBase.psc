ScriptName VmPropertiesBase
{ The parent of VmPropertiesMore. }

Int Property Inherited = 3 Auto

Int Property Doubled
    Int Function Get()
        Return Inherited * 2
    EndFunction
    Function Set(Int value)
        Inherited = value / 2
    EndFunction
EndProperty
