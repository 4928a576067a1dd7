// Builds a scenario's forms as host records and reads their named fields.

#include "simulator/world.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "host/armor.h"
#include "host/form.h"
#include "host/leveled_item.h"
#include "host/light.h"
#include "host/movement.h"
#include "host/persistent_forms.h"
#include "host/spell.h"
#include "host/weather.h"
#include "testhost/sim.h"
#include "text/text.h"

namespace simulator {

namespace {

using text::Lower;

// A field stored at a fixed offset of a record.
struct Plain {
    enum class Type { kInt, kFloat, kForm };
    std::string name;
    std::uint32_t offset;
    Type type;
    std::uint32_t bytes = 4;  // kInt: 1, 2 or 4
    std::string cls = {};     // kForm: the class it takes
};

std::vector<Plain> PlainFields(const std::string& kind) {
    using T = Plain::Type;
    if (kind == "spell")
        return {{"type", offsetof(SpellItem, spellType), T::kInt},
                {"casting_type", offsetof(SpellItem, castingType), T::kInt},
                {"delivery", offsetof(SpellItem, delivery), T::kInt},
                {"cast_time", offsetof(SpellItem, castTime), T::kFloat},
                {"charge_time", offsetof(SpellItem, chargeTimeBits), T::kFloat},
                {"magicka_cost", offsetof(SpellItem, magickaCost), T::kInt},
                {"perk", offsetof(SpellItem, perk), T::kForm, 4, "Perk"},
                {"flag_word", offsetof(SpellItem, mergeFlag), T::kInt},
                {"data_1c", offsetof(SpellItem, unk1C), T::kInt}};
    if (kind == "magic_effect")
        return {{"flags", offsetof(EffectSetting, costFlags), T::kInt},
                {"flags_38", offsetof(EffectSetting, extraFactorFlags), T::kInt},
                {"code_44", offsetof(EffectSetting, plainnessCode), T::kInt},
                {"code_78", offsetof(EffectSetting, extraFactorCode), T::kInt},
                {"code_88", offsetof(EffectSetting, extraFactorGate), T::kInt}};
    if (kind == "sound") return {{"descriptor", offsetof(TESSound, descriptor), T::kForm, 4, "SoundDescriptor"}};
    if (kind == "armor") return {{"template", offsetof(TESObjectARMO, templateArmor), T::kForm, 4, "Armor"}};
    if (kind == "light") {
        std::vector<Plain> out;
        for (std::size_t c = 0; c < TESObjectLIGH::kChannelOffsets.size(); ++c)
            out.push_back({c == 0 ? "duration" : c == 1 ? "radius" : "channel_" + std::to_string(c),
                           TESObjectLIGH::kChannelOffsets[c], T::kInt});
        return out;
    }
    if (kind == "weather") {
        std::vector<Plain> out;
        for (std::size_t c = 0; c < TESWeather::kChannels.size(); ++c)
            out.push_back({"channel_" + std::to_string(c), TESWeather::kChannels[c].offset, T::kInt,
                           TESWeather::kChannels[c].bytes});
        return out;
    }
    return {};
}

// Fields that are not plain words: lists and list memberships.
std::vector<std::string> ListFields(const std::string& kind) {
    if (kind == "spell") return {"effects"};
    if (kind == "magic_effect") return {"sounds"};
    if (kind == "leveled_item") return {"entries"};
    if (kind == "movement_type") return {"values"};
    if (kind == "enchantment") return {"weapon_refs", "armor_refs"};
    if (kind == "form") return {"type"};
    return {};
}

std::uint32_t RecordSize(const std::string& kind) {
    if (kind == "spell") return sizeof(SpellItem);
    if (kind == "magic_effect") return sizeof(EffectSetting);
    if (kind == "sound") return sizeof(TESSound);
    if (kind == "armor") return sizeof(TESObjectARMO);
    if (kind == "leveled_item") return sizeof(TESLevItem);
    if (kind == "light") return *std::max_element(TESObjectLIGH::kChannelOffsets.begin(), TESObjectLIGH::kChannelOffsets.end()) + 4u;
    if (kind == "weather") return TESWeather::kChannels.back().offset + TESWeather::kChannels.back().bytes;
    return 0x20;  // a perk, a sound descriptor, an enchantment, any other form
}

std::uint32_t FormTypeOf(const std::string& kind) {
    static const std::map<std::string, std::uint32_t> types{
        {"spell", SpellItem::kFormType},          {"magic_effect", EffectSetting::kFormType},
        {"perk", BGSPerk::kFormType},             {"sound", TESSound::kFormType},
        {"sound_descriptor", BGSSoundDescriptorForm::kFormType},
        {"light", TESObjectLIGH::kFormType},      {"weather", TESWeather::kFormType},
        {"leveled_item", TESLevItem::kFormType},  {"armor", TESObjectARMO::kFormType},
        {"enchantment", EnchantmentItem::kFormType}};
    auto it = types.find(kind);
    return it == types.end() ? TESForm::kFormType : it->second;
}

std::uint32_t Read32(const std::uint8_t* at) {
    std::uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

std::string Joined(const std::vector<std::string>& names) { return text::Joined(names, ", ", "none"); }

}  // namespace

std::string FloatText(float f) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, f);
    std::string s(text, r.ptr);
    if (s.find_first_of(".einf") == std::string::npos) s += ".0";
    return s;
}

World::World(sim::Host& host, const Scenario& scenario) : host_(host), file_(scenario.file) {
    for (const FormSpec& declared : scenario.forms) Build(declared);
    for (const Reference& r : references_) {
        const void* target = nullptr;
        if (r.name != "None") {
            target = Find(r.name);
            if (!target) throw InputError(file_, r.line, r.what + ": no form named '" + r.name + "'");
            const std::string cls = ClassOf(target);
            if (cls != r.cls)
                throw InputError(file_, r.line, r.what + " takes a " + r.cls + ", and '" + r.name + "' is a " + cls);
        }
        const std::uint32_t word = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(target));
        std::memcpy(r.at, &word, 4);
    }
    // Enchantments join the lists of forms made during play in the scenario's order.
    std::vector<std::pair<const void*, std::int32_t>> weapon, armor;
    for (const FormSpec& declared : scenario.forms) {
        if (declared.kind != "enchantment") continue;
        const void* form = Find(declared.name);
        if (declared.fields.contains("weapon_refs"))
            weapon.push_back({form, static_cast<std::int32_t>(declared.fields.at("weapon_refs").as_integer())});
        if (declared.fields.contains("armor_refs"))
            armor.push_back({form, static_cast<std::int32_t>(declared.fields.at("armor_refs").as_integer())});
    }
    host_.SetEnchantmentLists(weapon, armor);
}

void World::AddField(std::size_t form, std::string name, std::function<Value()> read) {
    fields_.push_back({form, std::move(name), std::move(read)});
}

void World::Build(const FormSpec& declared) {
    const std::string what = declared.kind + " " + declared.name;
    auto fail = [&](const Toml& v, const std::string& why) { throw InputError(file_, LineOf(v), why); };
    // A whole number of the field's range.
    auto integer = [&](const Toml& v, const std::string& field, std::int64_t low, std::int64_t high) {
        if (!v.is_integer()) fail(v, field + " of " + what + " must be a whole number");
        const std::int64_t n = v.as_integer();
        if (n < low || n > high)
            fail(v, std::to_string(n) + " is out of range for " + field + " of " + what + " (" + std::to_string(low) +
                        " to " + std::to_string(high) + ")");
        return n;
    };
    auto number = [&](const Toml& v, const std::string& field) {
        double d = 0;
        if (v.is_floating()) d = v.as_floating();
        else if (v.is_integer()) d = static_cast<double>(v.as_integer());
        else fail(v, field + " of " + what + " must be a number");
        if (!std::isfinite(d) || std::fabs(d) > FLT_MAX)
            fail(v, field + " of " + what + " is out of range for a Float");
        return static_cast<float>(d);
    };
    auto reference = [&](const Toml& v, void* at, const std::string& field, const std::string& cls) {
        if (!v.is_string()) fail(v, field + " of " + what + " must name a " + cls + " (or be \"None\")");
        references_.push_back({at, v.as_string().str, cls, LineOf(v), field + " of " + what});
    };
    auto table = [&](const Toml& v, const std::string& field, const std::vector<std::string>& keys) {
        if (!v.is_table()) fail(v, field + " of " + what + " must be a table {" + Joined(keys) + "}");
        for (const auto& [key, value] : v.as_table())
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                fail(value, "unknown field '" + key + "' in " + field + " of " + what + " (fields: " + Joined(keys) + ")");
        return v;
    };
    auto list = [&](const Toml& v, const std::string& field, std::size_t most) {
        if (!v.is_array()) fail(v, field + " of " + what + " must be an array");
        if (v.as_array().size() > most)
            fail(v, field + " of " + what + " has " + std::to_string(v.as_array().size()) + " elements, at most " +
                        std::to_string(most) + " fit");
        return v.as_array();
    };

    const std::vector<Plain> plain = PlainFields(declared.kind);
    const std::vector<std::string> lists = ListFields(declared.kind);
    std::vector<std::string> known{"id"};
    for (const Plain& p : plain) known.push_back(p.name);
    known.insert(known.end(), lists.begin(), lists.end());
    for (const auto& [key, value] : declared.fields.as_table())
        if (std::find(known.begin(), known.end(), key) == known.end())
            fail(value, "unknown field '" + key + "' for " + what + " (fields of a " + declared.kind + ": " + Joined(known) + ")");

    const bool runtime = declared.kind == "enchantment";
    std::uint32_t formId = (runtime ? kFirstRuntimeFormId : 0x00010000u) + static_cast<std::uint32_t>(forms_.size()) + 1;
    if (declared.fields.contains("id"))
        formId = static_cast<std::uint32_t>(integer(declared.fields.at("id"), "id", 0, 0xFFFFFFFFll));
    std::uint32_t formType = FormTypeOf(declared.kind);
    if (declared.kind == "form" && declared.fields.contains("type"))
        formType = static_cast<std::uint32_t>(integer(declared.fields.at("type"), "type", 0, 0xFF));

    const std::uint32_t size = RecordSize(declared.kind);
    std::uint8_t* bytes = host_.NewForm(formType, size, 0);
    std::memset(bytes, 0, size);
    std::memcpy(bytes + offsetof(TESForm, formId), &formId, 4);
    const std::size_t index = forms_.size();
    forms_.push_back({declared.name, declared.kind, formId, bytes, declared.line});

    for (const Plain& p : plain) {
        std::uint8_t* at = bytes + p.offset;
        if (declared.fields.contains(p.name)) {
            const Toml& v = declared.fields.at(p.name);
            if (p.type == Plain::Type::kInt) {
                const std::int64_t n = p.bytes == 4 ? integer(v, p.name, INT32_MIN, UINT32_MAX)
                                                    : integer(v, p.name, 0, (1ll << (8 * p.bytes)) - 1);
                const std::uint32_t bits = static_cast<std::uint32_t>(n);
                std::memcpy(at, &bits, p.bytes);
            } else if (p.type == Plain::Type::kFloat) {
                const float f = number(v, p.name);
                std::memcpy(at, &f, 4);
            } else {
                reference(v, at, p.name, p.cls);
            }
        }
        AddField(index, p.name, [p, at] {
            Value out;
            if (p.type == Plain::Type::kFloat) {
                out.kind = Value::Kind::kFloat;
                out.number = std::bit_cast<float>(Read32(at));
            } else if (p.type == Plain::Type::kForm) {
                out.kind = Value::Kind::kForm;
                out.form = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(Read32(at)));
            } else if (p.bytes == 4) {
                out.integer = static_cast<std::int32_t>(Read32(at));
            } else {
                std::uint32_t v = 0;
                std::memcpy(&v, at, p.bytes);
                out.integer = v;
            }
            return out;
        });
    }

    if (declared.kind == "spell") {
        auto* spell = reinterpret_cast<SpellItem*>(bytes);
        const toml::array entries = declared.fields.contains("effects") ? list(declared.fields.at("effects"), "effects", 4096)
                                                                    : toml::array{};
        auto** elements = reinterpret_cast<EffectEntry**>(
            host_.NewBlock(static_cast<std::uint32_t>(4 * std::max<std::size_t>(entries.size(), 1)), 0));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string field = "effects[" + std::to_string(i) + "]";
            const Toml& e = table(entries[i], field, {"effect", "magnitude", "area", "duration", "cost"});
            auto* entry = reinterpret_cast<EffectEntry*>(host_.NewBlock(sizeof(EffectEntry), 0));
            if (e.contains("effect")) reference(e.at("effect"), &entry->effect, field + ".effect", "MagicEffect");
            if (e.contains("magnitude")) entry->magnitude = number(e.at("magnitude"), field + ".magnitude");
            if (e.contains("area")) entry->area = static_cast<std::uint32_t>(integer(e.at("area"), field + ".area", INT32_MIN, UINT32_MAX));
            if (e.contains("duration"))
                entry->duration = static_cast<std::uint32_t>(integer(e.at("duration"), field + ".duration", INT32_MIN, UINT32_MAX));
            if (e.contains("cost")) entry->cost = number(e.at("cost"), field + ".cost");
            elements[i] = entry;
            // Read through the spell's list, as the plugin reaches the entries.
            auto at = [spell, i] { return spell->effects.elements[i]; };
            AddField(index, field + ".effect", [at] { return Value{Value::Kind::kForm, 0, 0, at()->effect}; });
            AddField(index, field + ".magnitude", [at] { return Value{Value::Kind::kFloat, 0, at()->magnitude, nullptr}; });
            AddField(index, field + ".area", [at] { return Value{Value::Kind::kInt, static_cast<std::int32_t>(at()->area), 0, nullptr}; });
            AddField(index, field + ".duration",
                     [at] { return Value{Value::Kind::kInt, static_cast<std::int32_t>(at()->duration), 0, nullptr}; });
            AddField(index, field + ".cost", [at] { return Value{Value::Kind::kFloat, 0, at()->cost, nullptr}; });
        }
        spell->effects.elements = elements;
        spell->effects.count = static_cast<std::uint32_t>(entries.size());
    } else if (declared.kind == "magic_effect") {
        auto* effect = reinterpret_cast<EffectSetting*>(bytes);
        const toml::array sounds = declared.fields.contains("sounds") ? list(declared.fields.at("sounds"), "sounds", 4096)
                                                                  : toml::array{};
        auto* elements = reinterpret_cast<EffectSoundEntry*>(
            host_.NewBlock(static_cast<std::uint32_t>(8 * std::max<std::size_t>(sounds.size(), 1)), 0));
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            const std::string field = "sounds[" + std::to_string(i) + "]";
            const Toml& s = table(sounds[i], field, {"key", "sound"});
            if (s.contains("key")) elements[i].key = static_cast<std::uint32_t>(integer(s.at("key"), field + ".key", INT32_MIN, UINT32_MAX));
            if (s.contains("sound")) reference(s.at("sound"), &elements[i].sound, field + ".sound", "Sound");
            AddField(index, field + ".sound", [effect, i] { return Value{Value::Kind::kForm, 0, 0, effect->sounds.elements[i].sound}; });
        }
        effect->sounds.elements = elements;
        effect->sounds.count = static_cast<std::uint32_t>(sounds.size());
    } else if (declared.kind == "leveled_item") {
        auto* leveled = reinterpret_cast<TESLevItem*>(bytes);
        const toml::array entries = declared.fields.contains("entries") ? list(declared.fields.at("entries"), "entries", 255)
                                                                    : toml::array{};
        auto* elements = reinterpret_cast<LeveledEntry*>(
            host_.NewBlock(static_cast<std::uint32_t>(sizeof(LeveledEntry) * std::max<std::size_t>(entries.size(), 1)), 0));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string field = "entries[" + std::to_string(i) + "]";
            const Toml& e = table(entries[i], field, {"count"});
            if (e.contains("count")) elements[i].count = static_cast<std::uint16_t>(integer(e.at("count"), field + ".count", 0, 0xFFFF));
            AddField(index, field + ".count", [leveled, i] { return Value{Value::Kind::kInt, leveled->entries[i].count, 0, nullptr}; });
        }
        leveled->entries = elements;
        leveled->entryCount = static_cast<std::uint8_t>(entries.size());
    } else if (declared.kind == "movement_type") {
        auto* movement = reinterpret_cast<MovementTypeForm*>(host_.MakeMovementType(bytes, sizeof(MovementTypeForm)));
        std::memset(movement, 0, sizeof(MovementTypeForm));
        const toml::array values = declared.fields.contains("values")
                                       ? list(declared.fields.at("values"), "values", MovementTypeForm::kFloatCount)
                                       : toml::array{};
        for (std::size_t i = 0; i < values.size(); ++i) movement->table[i] = number(values[i], "values[" + std::to_string(i) + "]");
        for (std::size_t i = 0; i < MovementTypeForm::kFloatCount; ++i)
            AddField(index, "values[" + std::to_string(i) + "]",
                     [movement, i] { return Value{Value::Kind::kFloat, 0, movement->table[i], nullptr}; });
    } else if (declared.kind == "enchantment") {
        for (const char* listName : {"weapon_refs", "armor_refs"}) {
            if (!declared.fields.contains(listName)) continue;
            integer(declared.fields.at(listName), listName, INT32_MIN, INT32_MAX);
            const bool weaponList = listName[0] == 'w';
            sim::Host* host = &host_;
            AddField(index, listName, [host, bytes, weaponList] {
                const auto& l = weaponList ? host->Manager()->weaponEnchantments : host->Manager()->armorEnchantments;
                for (std::uint32_t i = 0; i < l.count; ++i)
                    if (reinterpret_cast<const std::uint8_t*>(l.elements[i].enchantment) == bytes)
                        return Value{Value::Kind::kInt, l.elements[i].refCount, 0, nullptr};
                return Value{Value::Kind::kInt, 0, 0, nullptr};
            });
        }
    }
    // Every form can be deleted by the game.
    sim::Host* host = &host_;
    AddField(index, "deleted", [host, bytes] {
        const sim::FormRecord* record = host->FindForm(bytes);
        return Value{Value::Kind::kFlag, record && !record->valid ? 1 : 0, 0, nullptr};
    });
}

const void* World::Find(const std::string& name) const {
    const std::string key = Lower(name);
    for (const Form& f : forms_)
        if (Lower(f.name) == key) return f.bytes;
    return nullptr;
}

std::string World::ClassOf(const void* form) const {
    const sim::FormRecord* record = host_.FindForm(form);
    const char* name = record ? host_.ClassName(record->formType) : nullptr;
    return name ? name : "Form";
}

std::string World::NameOf(const void* form) const {
    if (!form) return "None";
    for (const Form& f : forms_)
        if (f.bytes == form) return f.name;
    char text[32];
    std::snprintf(text, sizeof text, "<form at 0x%08X>", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(form)));
    return text;
}

const void* World::FormOfIdentity(const void* identity) const {
    for (const Form& f : forms_)
        if (identity && host_.BoundIdentity(f.bytes) == identity) return f.bytes;
    return nullptr;
}

std::vector<Reading> World::Read() const {
    std::vector<Reading> out;
    out.reserve(fields_.size());
    for (const Field& f : fields_) out.push_back({forms_[f.form].name, f.name, f.read()});
    return out;
}

std::string World::Text(const Value& v) const {
    switch (v.kind) {
        case Value::Kind::kInt: return std::to_string(v.integer);
        case Value::Kind::kFloat: return FloatText(v.number);
        case Value::Kind::kForm: return NameOf(v.form);
        case Value::Kind::kFlag: return v.integer ? "yes" : "no";
    }
    return "";
}

}  // namespace simulator
