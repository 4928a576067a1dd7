// The table of form kinds and the builders of what their fields and lists
// do not describe.

#include "simulator/kinds.h"

#include <algorithm>
#include <cstdio>

#include "testhost/facts.h"
#include "testhost/sim.h"

namespace simulator {

namespace {

using K = Value::Kind;
using namespace testhost;

// Forms whose words no function reads past the identifier.
constexpr std::uint32_t kPlainFormSize = 0x20;
// Base of the form IDs given when a scenario leaves the ID out. Places count from 1, so a form in
// first place gets 0x00010001. Enchantments use a different base.
constexpr std::uint32_t kFirstFileId = 0x00010000;

// The width defaults to a full word; narrower fields pass `bytes`, which also decides the range
// RangeText prints. `takes` stays empty because only form fields name a class.
FieldSpec Int(std::string name, std::uint32_t offset, std::string about, std::uint32_t bytes = 4) {
    return {std::move(name), K::kInt, offset, bytes, "", std::move(about)};
}
FieldSpec Float(std::string name, std::uint32_t offset, std::string about) {
    return {std::move(name), K::kFloat, offset, 4, "", std::move(about)};
}
// FieldSpec keeps `takes` as a bare pointer, so the text must live as long as the table does; the
// rows below pass string literals.
FieldSpec FormField(std::string name, std::uint32_t offset, const char* takes, std::string about) {
    return {std::move(name), K::kForm, offset, 4, takes, std::move(about)};
}

// The position in kChannels is the channel number the script functions use, so the order of that
// array matters. The first two channels get names of their own, the rest are channel_2 and up.
std::vector<FieldSpec> LightChannels() {
    std::vector<FieldSpec> out;
    for (std::size_t c = 0; c < std::size(light_at::kChannels); ++c) {
        const std::string name = c == 0 ? "duration" : c == 1 ? "radius" : "channel_" + std::to_string(c);
        out.push_back(Int(name, light_at::kChannels[c],
                          "channel " + std::to_string(c) + " of GetLightInt and SetLightInt" +
                              (c == 0 ? " (GetLightDuration)" : c == 1 ? " (GetLightRadius)" : "")));
    }
    return out;
}

// Unlike a light's channels, these differ in width, so each passes its own byte count along. A
// channel of one byte is then described as 0 to 255.
std::vector<FieldSpec> WeatherChannels() {
    std::vector<FieldSpec> out;
    for (std::size_t c = 0; c < std::size(weather_at::kChannels); ++c)
        out.push_back(Int("channel_" + std::to_string(c), weather_at::kChannels[c].offset,
                          "channel " + std::to_string(c) + " of GetWeatherInt and SetWeatherInt",
                          weather_at::kChannels[c].bytes));
    return out;
}

// A movement type's eleven floats live in a record of their own, which the
// host's run-time cast answers for the form.
void BuildMovementType(FormBuilder& b) {
    std::uint8_t* movement = b.Host().MakeMovementType(b.Record(), movement_at::kSize);
    // Cleared first, so that floats the scenario leaves out read as 0.
    std::fill(movement, movement + movement_at::kSize, std::uint8_t{0});
    if (const Toml* v = b.Written("values")) {
        // Fewer values than kFloats are accepted and fill the table from the front; the rest keep
        // their zeros.
        const std::vector<Toml>& values = b.List(*v, "values", movement_at::kFloats);
        for (std::size_t i = 0; i < values.size(); ++i)
            PutU32(movement, movement_at::kTable + 4 * static_cast<std::uint32_t>(i),
                   b.FloatBits(values[i], "values[" + std::to_string(i) + "]"));
    }
    // Values are written by one index but read back by row and column: the float written as
    // values[7] reads as values[3][1], since 7 / 2 is 3 and 7 % 2 is 1. The last one, index 10, is
    // values[5][0]. Each reader looks into the record when called, so it shows what the plugin has
    // changed since.
    for (std::uint32_t i = 0; i < movement_at::kFloats; ++i)
        b.AddField("values[" + std::to_string(i / 2) + "][" + std::to_string(i % 2) + "]",
                   [movement, i] { return Value::FloatBits(U32(movement, movement_at::kTable + 4 * i)); });
}

// An enchantment's places in the game's lists of enchantments made during
// play: a count puts it in the list once, an array of counts once per count.
void BuildEnchantment(FormBuilder& b) {
    // The two lists are handled alike and independently: an enchantment may stand in both, in one
    // or in neither.
    for (const bool weapon : {true, false}) {
        const std::string name = weapon ? "weapon_refs" : "armor_refs";
        const Toml* v = b.Written(name);
        if (!v) continue;
        const bool several = v->is_array();
        // A single number is treated as an array of one, so the loop below serves both ways of
        // writing. Only the field name tells them apart: weapon_refs for a number, weapon_refs[0]
        // for an array, even an array of one.
        const std::vector<Toml> counts = several ? b.List(*v, name, 4096) : std::vector<Toml>{*v};
        for (std::size_t n = 0; n < counts.size(); ++n) {
            const std::string field = several ? name + "[" + std::to_string(n) + "]" : name;
            // The range is that of a signed 32-bit value, so the cast loses nothing, and zero or
            // negative counts can be set up as well.
            b.AddEnchantmentEntry(weapon, static_cast<std::int32_t>(b.Integer(counts[n], field, INT32_MIN, INT32_MAX)));
            // The nth entry of this form in the list, 0 once the game dropped it.
            Host* host = &b.Host();
            // The reader captures the host and the record rather than the builder, so it does not
            // depend on the builder still being there when the field is read.
            const std::uint8_t* form = b.Record();
            b.AddField(field, [host, form, weapon, n] {
                // Manager, list and count are fetched anew on each read, because the game code may
                // have moved the list or removed entries since the form was built.
                const void* manager = host->Manager();
                const void* list = Ptr(manager, weapon ? manager_at::kWeaponList : manager_at::kArmorList);
                const std::uint32_t count = U32(manager, weapon ? manager_at::kWeaponCount : manager_at::kArmorCount);
                // Counts the entries of this form passed so far; entries of other forms are
                // skipped and do not count. With [2, 1], n = 1 passes the first match and answers
                // 1. The position is not tied to an entry: once the first is dropped, the second
                // becomes match 0, so weapon_refs[0] reads 1 and weapon_refs[1] reads 0.
                std::size_t seen = 0;
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::uint32_t at = i * manager_at::kEntrySize;
                    if (Ptr(list, at + manager_entry_at::kEnchantment) != form) continue;
                    if (seen++ == n) return Value::Int(static_cast<std::int32_t>(U32(list, at + manager_entry_at::kRefs)));
                }
                // An entry that is still listed with a count of 0 reads the same as one that is
                // gone.
                return Value::Int(0);
            });
        }
    }
}

// The rows are positional: name, form type, whether the type is written, record size, first ID,
// fields, lists, extra docs, builder, description. A member added to KindSpec anywhere but at its
// end shifts each row. The order here is also the order KindNames gives.
std::vector<KindSpec> MakeKinds() {
    std::vector<KindSpec> k;
    // In the effects list, 4 is the width of the count in bytes and `true` marks the elements as
    // pointers, so an entry field is reached through one more pointer than in the other lists.
    // 4096 is the most entries a scenario may write.
    k.push_back({"spell", form_code::kSpell, false, spell_at::kSize, kFirstFileId,
                 {Int("type", spell_at::kSpellType, "the spell type (GetSpellType, SetSpellType)"),
                  Int("casting_type", spell_at::kCastType, "the casting type (GetSpellCastType, SetSpellCastType)"),
                  Int("delivery", spell_at::kDelivery, "the delivery (GetSpellDelivery, SetSpellDelivery)"),
                  Float("cast_time", spell_at::kCastTime, "the cast time in seconds (SetSpellCastTime)"),
                  Float("charge_time", spell_at::kChargeTime, "the charge time in seconds (GetSpellChargeTime)"),
                  Int("magicka_cost", spell_at::kMagickaCost, "the base cost (SetMagickaCost; MergeSpells sets it)"),
                  FormField("perk", spell_at::kPerk, "Perk", "the perk (SetSpellPerk; MergeSpells copies it)"),
                  Int("flag_word", spell_at::kMergeFlag, "the word at +0x40: MergeSpells sets it when a source has it"),
                  Int("data_1c", spell_at::kUnk1C, "the word GetSpellUnk1C answers")},
                 {{"effects", spell_at::kEffectList, spell_at::kEffectCount, 4, true, entry_at::kSize, 4096,
                   {FormField("effect", entry_at::kEffect, "MagicEffect", "the entry's magic effect"),
                    Float("magnitude", entry_at::kMagnitude, "the magnitude"),
                    Int("area", entry_at::kArea, "the area"),
                    Int("duration", entry_at::kDuration, "the duration in seconds"),
                    Float("cost", entry_at::kCost, "the entry's cost (GetSpellNthMagicEffectCost)")},
                   "the effect entries, each a block of its own"}},
                 {}, {}, "a spell"});
    // The sound entries lie in the list itself, one after another, hence `false` and a step of
    // kSoundEntrySize.
    k.push_back({"magic_effect", form_code::kMagicEffect, false, effect_at::kSize, kFirstFileId,
                 {Int("cost_flags", effect_at::kCostFlags,
                      "0x400: magnitude outside the cost, 0x200: duration outside the cost (MergeSpells)"),
                  Int("extra_factor_flags", effect_at::kExtraFactorFlags,
                      "0x2: MergeSpells' extra factor only for the extra_factor_code values it knows"),
                  Int("plainness_code", effect_at::kPlainnessCode, "18 to 22: a merge with this effect is not plain"),
                  Int("extra_factor_code", effect_at::kExtraFactorCode, "the code a restricted extra factor is decided by"),
                  Int("extra_factor_gate", effect_at::kExtraFactorGate, "1: MergeSpells' extra factor may apply at all")},
                 {{"sounds", effect_at::kSoundList, effect_at::kSoundCount, 4, false, effect_at::kSoundEntrySize, 4096,
                   {Int("key", sound_entry_at::kKey, "the kind of sound the entry supplies (GetSpellSound's key)"),
                    FormField("sound", sound_entry_at::kSound, "Sound", "the sound")},
                   "the sound list of {key, sound} entries"}},
                 {}, {}, "a magic effect"});
    // A perk has no fields here: it serves as something for a spell's perk field to point to, and
    // only its identity matters.
    k.push_back({"perk", form_code::kPerk, false, kPlainFormSize, kFirstFileId, {}, {}, {}, {}, "a perk"});
    k.push_back({"sound", form_code::kSound, false, sound_at::kSize, kFirstFileId,
                 {FormField("descriptor", sound_at::kDescriptor, "SoundDescriptor", "the descriptor (SetSoundDescriptor)")},
                 {}, {}, {}, "a sound"});
    k.push_back({"sound_descriptor", form_code::kSoundDescriptor, false, kPlainFormSize, kFirstFileId, {}, {}, {}, {},
                 "a sound descriptor"});
    k.push_back({"light", form_code::kLight, false, light_at::kSize, kFirstFileId, LightChannels(), {}, {}, {}, "a light"});
    k.push_back({"weather", form_code::kWeather, false, weather_at::kSize, kFirstFileId, WeatherChannels(), {}, {}, {},
                 "a weather"});
    // The form type is the plain kForm and the record is the small one, because the floats live
    // outside it. No FieldSpec can describe an offset in another record, so the builder makes the
    // fields and the two texts here describe them; they must be kept in step with
    // BuildMovementType by hand.
    k.push_back({"movement_type", form_code::kForm, false, kPlainFormSize, kFirstFileId, {}, {},
                 {{"values", "Float", "32 bits", "any float", "written: up to 11 floats, row r column c as values[2r + c]"},
                  {"values[r][c]", "Float", "32 bits", "any float",
                   "read: row r, column c of GetMovementType and SetMovementType (r 0 to 5, c 0 to 1; row 5 has c 0 only)"}},
                 BuildMovementType, "a form the host's cast answers as a movement type"});
    // The entry count is a single byte, which is why the list stops at 255 entries: one more would
    // not fit the count. An entry's item count has two bytes and so ranges from 0 to 65535.
    k.push_back({"leveled_item", form_code::kLeveledItem, false, leveled_at::kSize, kFirstFileId, {},
                 {{"entries", leveled_at::kEntries, leveled_at::kEntryCount, 1, false, leveled_at::kEntrySize, 255,
                   {Int("count", leveled_at::kEntryItemCount, "the entry's item count (SetNthLevelItemCount)", 2)},
                   "the list's entries"}},
                 {}, {}, "a leveled item list"});
    k.push_back({"armor", form_code::kArmor, false, armor_at::kSize, kFirstFileId,
                 {FormField("template", armor_at::kTemplate, "Armor", "the template armor (GetArmorTemplate)")}, {}, {},
                 {}, "an armor"});
    // The reference counts belong to the game's lists and not to the form's record, so a builder
    // supplies them. The names given here must match those BuildEnchantment looks up.
    k.push_back({"enchantment", form_code::kEnchantment, false, kPlainFormSize, form_at::kFirstRuntimeId, {}, {},
                 {{"weapon_refs", "Int", "32 bits", "-2147483648 to 2147483647",
                   "its reference count in the game's list of weapon enchantments made during play; left out: not in "
                   "the list; an array [2, 1]: in the list once per count (read back as weapon_refs[0], ...)"},
                  {"armor_refs", "Int", "32 bits", "-2147483648 to 2147483647", "the same for armor enchantments"}},
                 BuildEnchantment, "an enchantment (form IDs from 0xFF000001, as if made during play)"});
    // With `typeWritten` set, the scenario's own `type` decides the form type, and DescribeFields
    // says so instead of printing the code in this row.
    k.push_back({"form", form_code::kForm, true, kPlainFormSize, kFirstFileId, {}, {},
                 {{"type", "Int", "8 bits", "0 to 255", "the form type code (written only)"}}, {},
                 "any other form"});
    return k;
}

// `digits` is a minimum, not a limit: with 2 digits, 0x8 prints as 0x08 and 0x120 prints in full.
std::string Hex(std::uint32_t v, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(v));
    return text;
}

std::string Row(const std::string& name, const std::string& type, const std::string& width, const std::string& range,
                const std::string& about) {
    // Pads to the column but never cuts. A text that fills or exceeds its column still gets one
    // blank after it: 30 characters in the 28 column become 31, and the rest of that line moves
    // right.
    auto pad = [](std::string s, std::size_t n) {
        s.resize(std::max(s.size() + 1, n), ' ');
        return s;
    };
    return "  " + pad(name, 28) + pad(type, 17) + pad(width, 9) + pad(range, 27) + about;
}

std::string Width(const FieldSpec& f) { return std::to_string(8 * f.bytes) + " bits"; }

}  // namespace

// Built on the first call and never changed afterwards, so references and pointers into the table,
// such as those FindKind gives out, stay valid while the program runs.
const std::vector<KindSpec>& Kinds() {
    static const std::vector<KindSpec> kinds = MakeKinds();
    return kinds;
}

// The comparison is exact and case-sensitive: "spell" is found, "Spell" is not.
const KindSpec* FindKind(std::string_view name) {
    for (const KindSpec& k : Kinds())
        if (name == k.name) return &k;
    return nullptr;
}

std::vector<std::string> KindNames() {
    std::vector<std::string> out;
    for (const KindSpec& k : Kinds()) out.push_back(k.name);
    return out;
}

std::string RangeText(const FieldSpec& f) {
    switch (f.type) {
        case K::kInt:
            // A full word takes both the signed and the unsigned reading of its bits, so the range
            // runs from the lowest signed to the highest unsigned value. Narrower fields are
            // unsigned only: 2 bytes give (1 << 16) - 1, that is 65535.
            return f.bytes == 4 ? "-2147483648 to 4294967295" : "0 to " + std::to_string((1ull << (8 * f.bytes)) - 1);
        case K::kFloat: return "any float";
        case K::kForm: return std::string("a ") + f.takes + " or None";
        case K::kFlag: return "yes or no";
    }
    // The switch has no default, so a compiler can warn when a new kind of value lacks a case;
    // this line only serves values outside the enum.
    return "";
}

// For a form field the type shown is the class it takes, such as Perk, as a script would declare
// it.
std::string TypeText(const FieldSpec& f) {
    switch (f.type) {
        case K::kInt: return "Int";
        case K::kFloat: return "Float";
        case K::kForm: return f.takes;
        case K::kFlag: return "yes/no";
    }
    return "";
}

std::vector<std::string> DescribeFields(const KindSpec& k) {
    std::vector<std::string> out;
    out.push_back(std::string(k.name) + ": " + k.about + " (form type " +
                  (k.typeWritten ? std::string("from its field type") : Hex(k.formType, 2)) + ", record of " +
                  Hex(k.size, 2) + " bytes)");
    // The ID and the deleted state apply to every kind, so they are added here and not repeated in
    // the rows of the table.
    out.push_back(Row("id", "form ID", "32 bits", "0x00000000 to 0xFFFFFFFF",
                      "left out: " + Hex(k.firstId, 8) + " plus the form's place in the file (from 1)"));
    for (const FieldSpec& f : k.fields) out.push_back(Row(f.name, TypeText(f), Width(f), RangeText(f), f.about));
    for (const ListSpec& l : k.lists) {
        // A list gets a line of its own and then one per entry field, named as it reads back, such
        // as effects[i].magnitude. The width column stays empty because a list has no single
        // width.
        out.push_back(Row(l.name, "array", "", "at most " + std::to_string(l.most), l.about));
        for (const FieldSpec& f : l.fields)
            out.push_back(Row(std::string(l.name) + "[i]." + f.name, TypeText(f), Width(f), RangeText(f), f.about));
    }
    // Builder-made fields are printed from their texts alone; nothing checks them against what the
    // builder adds.
    for (const ExtraFieldDoc& e : k.extra) out.push_back(Row(e.name, e.type, e.width, e.range, e.about));
    out.push_back(Row("deleted", "yes/no", "", "read only",
                      "whether the game deleted the form (DeletePersistent, DeletePersistentEnch)"));
    return out;
}

}  // namespace simulator
