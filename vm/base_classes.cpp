// The game's script classes that compiled scripts extend or name, by name
// and parent, as the base game declares them. Their functions are natives:
// the built-ins of machine.cpp or the host's answers.
#include "machine.h"

namespace vm {

// Gives out a reference to one shared table, so callers neither copy nor free it, and it stays
// valid until the program ends. A class chain is followed by looking the second name up as a first
// name again: Key leads to MiscObject, and MiscObject to Form.
const std::vector<BaseClass>& BaseClasses() {
    // Built on the first call; C++ makes the initialisation of a local static happen once, even
    // when several threads arrive together. Rows are not sorted so that parents come first: Key
    // stands before its parent MiscObject. Code that links classes to parents must therefore look
    // names up in the whole table, not just in the rows already passed. A new row's parent needs a
    // row of its own, or its chain breaks off there.
    static const std::vector<BaseClass> kClasses{
        {"Form", ""}, {"Action", "Form"}, {"Activator", "Form"}, {"ActorBase", "Form"}, {"Ammo", "Form"},
        {"Apparatus", "Form"}, {"Armor", "Form"}, {"ArmorAddon", "Form"}, {"Art", "Form"}, {"AssociationType", "Form"},
        {"Book", "Form"}, {"Cell", "Form"}, {"Class", "Form"}, {"ColorForm", "Form"}, {"CombatStyle", "Form"},
        {"ConstructibleObject", "Form"}, {"Container", "Form"}, {"Door", "Form"}, {"EffectShader", "Form"},
        {"Enchantment", "Form"}, {"EncounterZone", "Form"}, {"EquipSlot", "Form"}, {"Explosion", "Form"},
        {"Faction", "Form"}, {"Flora", "Activator"}, {"FormList", "Form"}, {"Furniture", "Activator"},
        {"GlobalVariable", "Form"}, {"Hazard", "Form"}, {"HeadPart", "Form"}, {"Idle", "Form"},
        {"ImageSpaceModifier", "Form"}, {"ImpactDataSet", "Form"}, {"Ingredient", "Form"}, {"Key", "MiscObject"},
        {"Keyword", "Form"}, {"LeveledActor", "Form"}, {"LeveledItem", "Form"}, {"LeveledSpell", "Form"},
        {"Light", "Form"}, {"Location", "Form"}, {"LocationRefType", "Keyword"}, {"MagicEffect", "Form"},
        {"Message", "Form"}, {"MiscObject", "Form"}, {"MusicType", "Form"}, {"Outfit", "Form"}, {"Package", "Form"},
        {"Perk", "Form"}, {"Potion", "Form"}, {"Projectile", "Form"}, {"Quest", "Form"}, {"Race", "Form"},
        {"Scene", "Form"}, {"Scroll", "Form"}, {"Shout", "Form"}, {"SoulGem", "MiscObject"}, {"Sound", "Form"},
        {"SoundCategory", "Form"}, {"SoundDescriptor", "Form"}, {"Spell", "Form"}, {"Static", "Form"},
        {"TalkingActivator", "Activator"}, {"TextureSet", "Form"}, {"Topic", "Form"}, {"TopicInfo", "Form"},
        {"TreeObject", "Form"}, {"VisualEffect", "Form"}, {"VoiceType", "Form"}, {"Weapon", "Form"},
        {"Weather", "Form"}, {"WordOfPower", "Form"}, {"WorldSpace", "Form"}, {"ObjectReference", "Form"},
        {"Actor", "ObjectReference"}, {"ActiveMagicEffect", ""}, {"Alias", ""}, {"ReferenceAlias", "Alias"},
        {"LocationAlias", "Alias"}, {"Debug", ""}, {"Game", ""}, {"Math", ""}, {"Utility", ""}, {"Input", ""},
        {"StringUtil", ""}, {"UI", ""}, {"VelkoToolsPluginScript", ""},
    };
    return kClasses;
}

}  // namespace vm
