ScriptName VmPropertiesBase
{ The parent of VmPropertiesMore. }

Int Property Inherited = 3 Auto
