/*
 * Run drives everything here. It fills a World with shared forms and their script objects, gives
 * each Caller a random generator, an armor and a few forms of its own, records the host's balance,
 * and starts one thread per Caller plus one that plays the host. A Caller repeats one step: draw a
 * function, build arguments, dispatch, check the result cell, release it. The World's own lists
 * stay unchanged while threads run, so callers read them without a lock, and each Caller keeps its
 * own tallies, which Run sums after the joins. All shared objects must exist before the balance is
 * taken, and all set-up writes must precede the snapshots.
 */
#pragma once
// The all-function stress run, shared by the Linux program (plugin linked in)
// and the Windows one (the real DLL under wine): VM threads calling a random
// mix of all 39 functions through slot 22 on shared forms and script objects,
// now and then holding an object's count as a result cell does, while the
// host locks and unlocks the same identities and takes and drops cells of
// them. Setters race on the same fields by design, so only what holds under
// any interleaving is checked: each result cell carries its declared type,
// every count and reference is back in balance afterwards, no byte outside
// the functions' fields changed (guard bytes included), and the interlocked
// enchantment counts lost no decrement.
//
// The run is bounded by counts: VELKO_STRESS_THREADS callers (default 16)
// make VELKO_STRESS_CALLS calls each; VELKO_STRESS_SEED picks the seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/foundation/signatures.h"
#include "testhost/fixture.h"

namespace stress {

using sim::Host;
using sim::Word;

using namespace sim::form_code;
namespace spell_at = sim::spell_at;
namespace entry_at = sim::entry_at;
namespace effect_at = sim::effect_at;
namespace armor_at = sim::armor_at;
namespace light_at = sim::light_at;
namespace leveled_at = sim::leveled_at;
namespace manager_at = sim::manager_at;
// The answer expected for the text "-1" and for a channel index past the last channel; it is also
// sent as an index argument.
constexpr std::uint32_t kNoValue = 0xFFFFFFFF;

constexpr long kDefaultThreads = 16;
// Bounds the armor forms one caller adds during the run. A caller that has made this many draws
// from the shared armors only.
constexpr std::size_t kNewTemplatesPerCaller = 256;

// An unset or empty variable gives the fallback. Base 0 lets strtol read decimal, hexadecimal and
// octal, so "0x10" is 16 and "010" is 8. Text that starts with no number gives 0, which Run raises
// to 1 for the thread and call counts.
inline long FromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 0) : fallback;
}

// A record the run may change only inside the given byte ranges.
struct Watched {
    std::string name;
    const std::uint8_t* start;
    std::uint32_t size;
    // An empty list means that no byte of the record may change. The end of a range is exclusive:
    // {4, 4} allows offsets 4 to 7.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writable;  // offset, length
    // Stays empty until the end of BuildWorld, because fields are still being written after a
    // record is registered.
    sim::Snapshot before;
};

struct HexCase {
    const char* text;
    std::uint32_t value;
};
// The expected values say that leading blanks, a 0x prefix and a minus sign are accepted, and that
// parsing stops at the first character that is no hex digit, so "1g" gives 1.
constexpr HexCase kHexTexts[] = {{"ff", 255}, {"0x1A", 26}, {"  7f", 127}, {"-1", kNoValue}, {"1g", 1}};
constexpr const char* kDecimalTexts[] = {"3.14159", "42", "1.2.3", ".5", "-0.125",
                                         "a text longer than any small-string buffer . with 0.123456789 in it"};

// The forms the callers share, each with its script object made before the
// threads start, as the VM's would be.
struct World {
    // FormArg looks up a parameter's type name here with at(), so a form class that appears in the
    // signature table needs a pool unless Arguments builds that call specially. A missing one
    // throws on a caller's thread, which ends the program.
    std::map<std::string, std::vector<std::uint8_t*>> pools;  // by script class name
    std::vector<std::uint8_t*> enchantments;                  // [0, 1] made during play, [2] not
    std::uint8_t* weaponList = nullptr;                       // entries: 0, 1, 2
    std::uint8_t* armorList = nullptr;                        // entries: 1, 0
    std::vector<Watched> watched;
    std::vector<ScriptObjectIdentity*> objects;
    std::vector<std::uint8_t*> templated;  // armors with a template
};

class Caller;
// Holds a shared object's count for a moment, as a result cell does, by the
// plugin's own identity operations (where the plugin is linked in). Without
// one a caller asks for an armor's template instead, whose result cell takes
// and gives back a count on the template's object.
using DirectHold = void (*)(Caller& caller, ScriptObjectIdentity* object);

// One simulated VM thread. Its members are touched by its own thread during the run and read by
// Run only after the join, so the tallies need no atomics. The host and the world are held by
// reference and must outlive it.
class Caller {
public:
    Caller(Host& host, const World& world, std::uint64_t seed, std::vector<std::uint8_t*> doomed,
           std::uint8_t* ownArmor, DirectHold hold)
        : host_(host), world_(world), rng_(seed), doomed_(std::move(doomed)), ownArmor_(ownArmor), hold_(hold) {
        // Keeps the order of Signatures(), so one index serves the signature, the function and its
        // call tally.
        for (const foundation::Signature& s : foundation::Signatures()) functions_.push_back(host.Function(s.name));
    }

    void Run(long calls) {
        for (long i = 0; i < calls; ++i) One();
    }

    void Problem(const std::string& what) {
        // The cap keeps a fault that repeats on thousands of calls from flooding the test output;
        // the first 20 messages are kept.
        if (problems.size() < 20) problems.push_back(what);
    }

    std::vector<std::string> problems;
    std::vector<long> callsPerFunction = std::vector<long>(foundation::Signatures().size());
    // Raised when the arguments are drawn, once per call. Run compares the sums with how far the
    // reference counts in the enchantment lists fell.
    std::vector<long> enchantmentDeletes = std::vector<long>(2);  // of the two made during play
    std::vector<std::uint8_t*> newTemplates;

private:
    // n must not be 0, as it is the divisor. The slight bias of the remainder does not matter
    // here.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }
    template <class T>
    T Pick(const std::vector<T>& items) {
        // The list must not be empty, or Below would divide by zero.
        return items[Below(static_cast<std::uint32_t>(items.size()))];
    }

    // A form of the class, sometimes None or a form of another class.
    ScriptValue FormArg(const std::string& className) {
        // One argument in 12 is None, and one in 12 of the rest has the wrong class, which leaves
        // about 84 percent of the right one. A light stands in as the wrong class, except for
        // Light parameters, which get a spell.
        if (OneIn(12)) return Host::NoneCell();
        if (OneIn(12)) return host_.ObjectCell(Pick(world_.pools.at(className == "Light" ? "Spell" : "Light")));
        return host_.ObjectCell(Pick(world_.pools.at(className)));
    }
    // Eleven draws in 16 give 0 to 15, which covers the valid channel indexes and some just past
    // them. The other five give -1, an arbitrary word, or a cell of another type that the function
    // has to convert or reject.
    ScriptValue IntArg() {
        switch (Below(16)) {
            case 0: return Host::IntCell(kNoValue);
            case 1: return Host::IntCell(static_cast<std::uint32_t>(rng_()));
            case 2: return Host::FloatCell(static_cast<float>(Below(8)) + 0.75f);
            case 3: return Host::BoolCell(OneIn(2));
            case 4: return Host::NoneCell();
            default: return Host::IntCell(Below(16));
        }
    }
    ScriptValue FloatArg() {
        // Includes zero, a negative factor and 1e30, which overflows a float to infinity when
        // multiplied by itself.
        constexpr float kValues[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, -1.0f, 1e30f, 3.25f};
        if (OneIn(8)) return Host::IntCell(Below(4));
        return Host::FloatCell(kValues[Below(8)]);
    }
    const char* TextFor(std::string_view function) {
        if (function == "HexString2Int") return kHexTexts[Below(std::size(kHexTexts))].text;
        return kDecimalTexts[Below(std::size(kDecimalTexts))];
    }
    ScriptValue FactorArray(std::uint32_t length) {
        std::vector<float> values;
        for (std::uint32_t i = 0; i < length; ++i) values.push_back(0.5f * static_cast<float>(Below(5)));
        return host_.FloatArrayCell(values);
    }

    // Builds arguments to match the signature. Four functions are handled by name, because their
    // calls need private forms, a tally, or arrays whose lengths belong together; the rest follow
    // their parameter types.
    std::vector<ScriptValue> Arguments(const foundation::Signature& s) {
        const std::string_view name = s.name;
        if (name == "DeletePersistent")
            return {OneIn(4) ? Host::NoneCell() : host_.ObjectCell(Pick(doomed_))};
        if (name == "DeletePersistentEnch") {
            // Draws 0 and 1 are counted because they must lower the reference counts. Draw 2 is
            // the enchantment not made during play, whose count must stay, so it is not tallied.
            const std::uint32_t e = Below(4);
            if (e == 3) return {Host::NoneCell()};
            if (e < 2) ++enchantmentDeletes[e];
            return {host_.ObjectCell(world_.enchantments[e])};
        }
        if (name == "GetArmorTemplate") {
            // The new template has no script object yet, so this call has to make one while other
            // threads do the same. The template pointer is changed only on this caller's own armor
            // and between its calls, so no other thread sees it move.
            if (OneIn(3) && newTemplates.size() < kNewTemplatesPerCaller) {
                std::uint8_t* fresh = host_.NewForm(kArmor, armor_at::kSize);
                sim::PutPtr(fresh, armor_at::kTemplate, nullptr);
                sim::PutPtr(ownArmor_, armor_at::kTemplate, fresh);
                newTemplates.push_back(fresh);
                return {host_.ObjectCell(ownArmor_)};
            }
            return {FormArg("Armor")};
        }
        if (name == "MergeSpells") {
            // The target is drawn from the same pool as the sources, so a spell can be merged into
            // itself or appear twice among them.
            const std::uint32_t count = 1 + Below(3);
            std::vector<const void*> sources;
            for (std::uint32_t i = 0; i < count; ++i)
                sources.push_back(OneIn(10) ? nullptr : Pick(world_.pools.at("Spell")));
            // Each factor array is drawn separately and is one element too long in one case of 12,
            // so that mismatched lengths occur. The braces below evaluate left to right, which
            // fixes the order of the random draws for a given seed.
            auto length = [&] { return OneIn(12) ? count + 1 : count; };
            return {FormArg("Spell"),       host_.SpellArrayCell(sources), FactorArray(length()),
                    FactorArray(length()), FactorArray(length()),          FloatArg()};
        }
        std::vector<ScriptValue> args;
        for (const std::string& t : s.params) {
            if (t == "Int") args.push_back(IntArg());
            else if (t == "Float") args.push_back(FloatArg());
            else if (t == "String") args.push_back(host_.StringCell(TextFor(name)));
            else args.push_back(FormArg(t));
        }
        return args;
    }

    // Three times in four the result cell starts with a leftover value, so a function without a
    // result that fails to clear it is noticed by Check. A perk object lost in the overwrite would
    // show up in the final balance.
    ScriptValue InitialResult() {
        switch (Below(4)) {
            case 0: return Host::IntCell(7);
            case 1: return host_.StringCell("old result");
            case 2: return host_.ObjectCell(Pick(world_.pools.at("Perk")));  // its count goes with the overwrite
            default: return Host::NoneCell();
        }
    }

    void HoldObject() {
        if (hold_) return hold_(*this, Pick(world_.objects));
        // Found once and shared by all callers; the language makes the initialization of a local
        // static thread-safe. The signature table must contain the name, because the size returned
        // otherwise is not a valid index.
        static const std::size_t kTemplateCall = [] {
            const auto& all = foundation::Signatures();
            for (std::size_t i = 0; i < all.size(); ++i)
                if (std::string_view(all[i].name) == "GetArmorTemplate") return i;
            return all.size();
        }();
        // Counted like a drawn call, so that the total printed at the end includes it.
        ++callsPerFunction[kTemplateCall];
        const std::vector<ScriptValue> args = {host_.ObjectCell(Pick(world_.templated))};
        Host::DispatchResult r = host_.Dispatch(functions_[kTemplateCall], args, InitialResult());
        Check(foundation::Signatures()[kTemplateCall], args, r);
        // Released only after Check, so the cell still holds its count while its object is
        // compared with the bound one.
        host_.ReleaseCell(&r.result);
    }

    // One step in 40 holds an object instead of drawing from the whole table. The result must be
    // released on either path, or the identity counts would not return to their starting values.
    void One() {
        if (OneIn(40)) return HoldObject();
        const std::uint32_t index = Below(static_cast<std::uint32_t>(functions_.size()));
        const foundation::Signature& s = foundation::Signatures()[index];
        ++callsPerFunction[index];
        std::vector<ScriptValue> args = Arguments(s);
        const std::vector<ScriptValue> sent = args;  // their payloads stay readable: the forms outlive the run
        Host::DispatchResult r = host_.Dispatch(functions_[index], std::move(args), InitialResult());
        Check(s, sent, r);
        host_.ReleaseCell(&r.result);
    }

    void Check(const foundation::Signature& s, const std::vector<ScriptValue>& args, const Host::DispatchResult& r) {
        const std::string name = s.name;
        const std::string result = s.result;
        const ScriptValue& out = r.result;
        if (!r.answered) Problem(name + " did not answer true");
        if (result == "none") {
            // The payload must be zero too, not just the type.
            if (out.type != sim::type_code::kNone || out.payload != 0) Problem(name + " left a result");
        } else if (result == "Int" || result == "Float" || result == "String") {
            if (out.type != foundation::TypeWord(s.result)) Problem(name + " wrote type " + std::to_string(out.type));
        }
        // The comparison is unsigned, so -1 counts as above every limit. Cells of other types are
        // left out, as the index they convert to is not predicted here. For GetLightInt, 11 must
        // give kNoValue, while the result for 10 is not checked.
        auto isInt = [](const ScriptValue& cell, std::uint32_t above) {
            return cell.type == sim::type_code::kInt && cell.payload > above;
        };
        if (name == "HexString2Int") {
            // Texts are matched by content, so the check does not depend on the cell keeping the
            // literal's address.
            for (const HexCase& c : kHexTexts)
                if (std::strcmp(c.text, reinterpret_cast<const char*>(args[0].payload)) == 0 && out.payload != c.value)
                    Problem(std::string("HexString2Int(") + c.text + ") gave " + std::to_string(out.payload));
        } else if (name == "StringDecimals") {
            // The check is loose: for "3.14159" it accepts "3.14", the whole text and the empty
            // text, but not "3.15" or a null pointer.
            const std::string_view text = reinterpret_cast<const char*>(args[0].payload);
            const char* cut = reinterpret_cast<const char*>(out.payload);
            if (!cut || !text.starts_with(cut)) Problem("StringDecimals gave no prefix of its text");
        } else if (name == "GetWeaponEnchCount" && out.payload != 3) {
            // The weapon list has three entries and the armor list two. Deletes lower reference
            // counts but must not remove entries, so both answers stay constant through the run.
            Problem("GetWeaponEnchCount gave " + std::to_string(out.payload));
        } else if (name == "GetArmorEnchCount" && out.payload != 2) {
            Problem("GetArmorEnchCount gave " + std::to_string(out.payload));
        } else if ((name == "GetLightInt" && isInt(args[1], 10)) || (name == "GetWeatherInt" && isInt(args[1], 12))) {
            if (out.payload != kNoValue) Problem(name + " outside its channels gave " + std::to_string(out.payload));
        } else if (name == "MergeSpells") {
            // Accepts 0 to 64 and the four values from 0xFFFFFFFC up, which are -4 to -1 as signed
            // numbers.
            if (out.payload < 0xFFFFFFFC && out.payload > 64) Problem("MergeSpells gave " + std::to_string(out.payload));
        } else if (name == "GetArmorTemplate") {
            CheckTemplate(args[0], out);
        }
    }

    // The result is None for no armor or no template, else the template's one
    // script object.
    void CheckTemplate(const ScriptValue& arg, const ScriptValue& out) {
        const void* templateArmor = nullptr;
        // A None cell, a light passed as an armor and a null payload all leave templateArmor null,
        // so the result must be None.
        if (arg.payload && arg.type == Word(host_.ClassInfo(kArmor))) {
            const auto* identity = reinterpret_cast<const ScriptObjectIdentity*>(arg.payload);
            const sim::FormRecord* armor = host_.RecordByHandle(identity->handle);
            // The template is read after the call. That gives the same pointer the function saw,
            // because pooled armors never change theirs and the caller's own armor changes only
            // between its calls.
            templateArmor = armor ? sim::Ptr(armor->bytes, armor_at::kTemplate) : nullptr;
        }
        if (!templateArmor) {
            if (out.type != sim::type_code::kNone || out.payload != 0) Problem("GetArmorTemplate without a template gave an object");
            return;
        }
        if (out.type != Word(host_.ClassInfo(kArmor)) || out.payload == 0 ||
            out.payload != Word(host_.BoundIdentity(templateArmor)))
            Problem("GetArmorTemplate gave another object than the template's");
    }

    Host& host_;
    const World& world_;
    std::mt19937_64 rng_;
    std::vector<IFunction*> functions_;
    std::vector<std::uint8_t*> doomed_;
    std::uint8_t* ownArmor_;
    DirectHold hold_;
};

class AllFunctionsStress : public sim::PluginTest {
protected:
    std::uint8_t* Form(std::uint32_t type, std::uint32_t size, const char* pool,
                       std::vector<std::pair<std::uint32_t, std::uint32_t>> writable = {}) {
        // Each form registers a watched record, so the growing count gives every form made here a
        // different ID.
        std::uint8_t* form = host.NewForm(type, size, 0x00010000 + static_cast<std::uint32_t>(world.watched.size()));
        if (pool) world.pools[pool].push_back(form);
        Watch(std::string(pool ? pool : "form"), form, size, std::move(writable));
        return form;
    }
    std::uint8_t* Block(std::uint32_t size, const char* name,
                        std::vector<std::pair<std::uint32_t, std::uint32_t>> writable = {}) {
        std::uint8_t* block = host.NewBlock(size, 0);
        Watch(name, block, size, std::move(writable));
        return block;
    }
    // Registers a record without its snapshot, which BuildWorld takes at the end.
    void Watch(std::string name, const std::uint8_t* start, std::uint32_t size,
               std::vector<std::pair<std::uint32_t, std::uint32_t>> writable) {
        world.watched.push_back({std::move(name), start, size, std::move(writable), {}});
    }

    // The order matters: sounds come before the effects that point to them, effects before spells,
    // and lights before the Form pool that borrows one.
    void BuildWorld() {
        for (int i = 0; i < 3; ++i) Form(kSound, sim::sound_at::kSize, "Sound", {{sim::sound_at::kDescriptor, 4}});
        for (int i = 0; i < 2; ++i) Form(kSoundDescriptor, sim::form_at::kSize, "SoundDescriptor");
        for (int i = 0; i < 2; ++i) Form(kPerk, sim::form_at::kSize, "Perk");
        for (std::uint32_t i = 0; i < 4; ++i) {
            std::uint8_t* effect = Form(kMagicEffect, effect_at::kSize, "MagicEffect");
            // Effect 0 has none of the flags and the other three each differ in their settings, so
            // calls that reach effects through spells meet several combinations.
            sim::PutU32(effect, effect_at::kCostFlags,
                        i == 1 ? effect_at::kMagnitudeOutsideCost : (i == 2 ? effect_at::kDurationOutsideCost : 0));
            sim::PutU32(effect, effect_at::kExtraFactorFlags, i == 3 ? effect_at::kExtraFactorRestricted : 0);
            sim::PutU32(effect, effect_at::kPlainnessCode, i == 2 ? 20 : 0);
            sim::PutU32(effect, effect_at::kExtraFactorCode, 4);
            sim::PutU32(effect, effect_at::kExtraFactorGate, 1);
            std::uint8_t* sounds = Block(2 * effect_at::kSoundEntrySize, "sound list");
            for (std::uint32_t k = 0; k < 2; ++k) {
                sim::PutU32(sounds, effect_at::kSoundEntrySize * k, k + 1);
                sim::PutPtr(sounds, effect_at::kSoundEntrySize * k + 4, world.pools["Sound"][(i + k) % 3]);
            }
            sim::PutPtr(effect, effect_at::kSoundList, sounds);
            sim::PutU32(effect, effect_at::kSoundCount, 2);
        }
        // Spells of 1 to 4 effects and one target with room for every merge.
        for (std::uint32_t i = 0; i < 9; ++i) {
            // Spells 0 to 7 get 1, 2, 3, 4, 1, 2, 3 and 4 effects, and spell 8 gets 12.
            const std::uint32_t count = i == 8 ? 12 : 1 + i % 4;
            // The effect list pointer, the effect count and the word at kUnk1C are not writable,
            // so a merge may change existing entries but neither add any nor swap the list. The
            // third range stops just before kUnk1C.
            std::uint8_t* spell = Form(kSpell, spell_at::kSize, "Spell",
                                      {{spell_at::kMergeFlag, 4},
                                       {spell_at::kMagickaCost, 4},
                                       {spell_at::kSpellType, spell_at::kUnk1C - spell_at::kSpellType},
                                       {spell_at::kPerk, 4}});
            std::uint8_t* list = Block(4 * count, "effect list");
            for (std::uint32_t k = 0; k < count; ++k) {
                std::uint8_t* entry = Block(entry_at::kSize, "effect entry", {{0, entry_at::kSize}});
                sim::PutF32(entry, entry_at::kMagnitude, 1.0f + static_cast<float>(k));
                sim::PutU32(entry, entry_at::kArea, k);
                sim::PutU32(entry, entry_at::kDuration, 10 * k);
                sim::PutPtr(entry, entry_at::kEffect, world.pools["MagicEffect"][(i + k) % 4]);
                sim::PutF32(entry, entry_at::kCost, 2.5f * static_cast<float>(k + 1));
                sim::PutPtr(list, 4 * k, entry);
            }
            sim::PutPtr(spell, spell_at::kEffectList, list);
            sim::PutU32(spell, spell_at::kEffectCount, count);
            for (std::uint32_t offset : {spell_at::kMergeFlag, spell_at::kMagickaCost, spell_at::kSpellType, spell_at::kCastType,
                                          spell_at::kDelivery, spell_at::kUnk1C})
                sim::PutU32(spell, offset, i % 3);
            sim::PutF32(spell, spell_at::kCastTime, 0.5f);
            sim::PutPtr(spell, spell_at::kPerk, nullptr);
        }
        // The three ranges cover channels 0 to 4, 5 to 7 and 8 to 10, each range being a run of
        // adjacent words. That makes 11 channels, which is why Check treats indexes above 10 as
        // outside.
        for (int i = 0; i < 3; ++i) Form(kLight, light_at::kSize, "Light",
                 {{light_at::kChannels[0], 5 * 4}, {light_at::kChannels[5], 3 * 4}, {light_at::kChannels[8], 3 * 4}});
        for (int i = 0; i < 2; ++i) Form(kWeather, sim::weather_at::kSize, "Weather",
                 {{sim::weather_at::kFirst, sim::weather_at::kSize - sim::weather_at::kFirst}});
        for (int i = 0; i < 2; ++i) {
            // Only the two-byte item count of each entry may change; the list's own record,
            // including its one-byte entry count, may not.
            std::uint8_t* list = Form(kLeveledItem, leveled_at::kSize, "LeveledItem");
            std::uint8_t* entries = Block(leveled_at::kEntrySize * 3, "leveled entries",
                                          {{leveled_at::kEntryItemCount, 2},
                                           {leveled_at::kEntrySize + leveled_at::kEntryItemCount, 2},
                                           {2 * leveled_at::kEntrySize + leveled_at::kEntryItemCount, 2}});
            sim::PutPtr(list, leveled_at::kEntries, entries);
            list[leveled_at::kEntryCount] = 3;
        }
        // Armors: a chain of templates and one without.
        std::vector<std::uint8_t*>& armors = world.pools["Armor"];
        for (int i = 0; i < 3; ++i) Form(kArmor, armor_at::kSize, "Armor");
        sim::PutPtr(armors[0], armor_at::kTemplate, armors[1]);
        sim::PutPtr(armors[1], armor_at::kTemplate, nullptr);
        sim::PutPtr(armors[2], armor_at::kTemplate, armors[0]);
        // Their templates are pool armors too, which get objects below, so asking for them during
        // the run adds no object to the balance.
        world.templated = {armors[0], armors[2]};
        // Movement types behind plain forms, and lights as forms that are none.
        for (int i = 0; i < 2; ++i) {
            std::uint8_t* form = Form(kForm, 0x20, "Form");
            std::uint8_t* movement = host.MakeMovementType(form, sim::movement_at::kSize);
            Watch("movement type", movement, sim::movement_at::kSize,
                  {{sim::movement_at::kTable, 4 * sim::movement_at::kFloats}});
        }
        // The same light now sits in two pools, which is why the object list below has to drop
        // duplicates.
        world.pools["Form"].push_back(world.pools["Light"][0]);
        for (std::uint32_t formId : {0xFF000010u, 0xFF000011u, 0x00012345u}) {
            world.enchantments.push_back(Form(kEnchantment, sim::form_at::kSize, "Enchantment"));
            // Replaces the ID that Form assigned. The top byte 0xFF marks a form made during play.
            sim::PutU32(world.enchantments.back(), sim::form_at::kFormId, formId);
        }
        // The two lists hold the shared enchantments in opposite order, so a delete that assumed
        // the same position in both would lower the wrong count.
        host.SetEnchantmentLists({{world.enchantments[0], kEnchantmentStart},
                                  {world.enchantments[1], kEnchantmentStart},
                                  {world.enchantments[2], kEnchantmentStart}},
                                 {{world.enchantments[1], kEnchantmentStart}, {world.enchantments[0], kEnchantmentStart}});
        world.weaponList = static_cast<std::uint8_t*>(sim::Ptr(host.Manager(), manager_at::kWeaponList));
        world.armorList = static_cast<std::uint8_t*>(sim::Ptr(host.Manager(), manager_at::kArmorList));
        // The first two weapon entries and both armor entries name enchantments
        // made during play: only their counts may change.
        constexpr std::uint32_t kRefs = manager_at::kEntryRefs, kEntry = manager_at::kEntrySize;
        // The third weapon entry is left out of the ranges, so any change to its count fails the
        // byte check.
        Watch("weapon enchantments", world.weaponList, 3 * kEntry, {{kRefs, 4}, {kEntry + kRefs, 4}});
        Watch("armor enchantments", world.armorList, 2 * kEntry, {{kRefs, 4}, {kEntry + kRefs, 4}});

        for (auto& [name, pool] : world.pools)
            for (std::uint8_t* form : pool) world.objects.push_back(host.IdentityFor(form));
        std::sort(world.objects.begin(), world.objects.end());
        world.objects.erase(std::unique(world.objects.begin(), world.objects.end()), world.objects.end());
        // Comes last, after every set-up write; an earlier snapshot would report those writes as
        // changes made by the run.
        for (Watched& w : world.watched) w.before = host.Snap(w.start);
    }

    // The run; callers make VELKO_STRESS_CALLS calls each, or `defaultCalls`,
    // after a first step of their own when one is given.
    void Run(DirectHold hold, long defaultCalls, void (*firstStep)() = nullptr);

    // So far above zero that the deletes of an ordinary run cannot use the count up, which keeps
    // both entries in the lists until the end.
    static constexpr std::int32_t kEnchantmentStart = 1 << 30;
    World world;
};

// The whole run and its checks.
inline void AllFunctionsStress::Run(DirectHold hold, long defaultCalls, void (*firstStep)()) {
    BuildWorld();
    // The seed fixes each caller's draws but not how the threads interleave, so two runs with the
    // same seed can still differ.
    const std::uint64_t seed = static_cast<std::uint64_t>(
        FromEnvironment("VELKO_STRESS_SEED", std::chrono::steady_clock::now().time_since_epoch().count()));
    const long threadCount = std::max(1L, FromEnvironment("VELKO_STRESS_THREADS", kDefaultThreads));
    const long callsEach = std::max(1L, FromEnvironment("VELKO_STRESS_CALLS", defaultCalls));
    SCOPED_TRACE("VELKO_STRESS_SEED=" + std::to_string(seed) + " VELKO_STRESS_THREADS=" + std::to_string(threadCount));

    std::vector<Caller> callers;
    callers.reserve(static_cast<std::size_t>(threadCount));
    for (long t = 0; t < threadCount; ++t) {
        std::vector<std::uint8_t*> doomed;
        // Private to one caller and given objects here, before the balance is taken, so they count
        // as existing ones.
        for (int k = 0; k < 4; ++k) doomed.push_back(host.NewForm(kForm, sim::form_at::kSize));
        for (std::uint8_t* form : doomed) host.IdentityFor(form);
        std::uint8_t* ownArmor = host.NewForm(kArmor, armor_at::kSize);
        sim::PutPtr(ownArmor, armor_at::kTemplate, nullptr);
        host.IdentityFor(ownArmor);
        // Neighboring seeds give each caller its own sequence; the host thread uses the low 32
        // bits of the base seed.
        callers.emplace_back(host, world, seed + 1 + static_cast<std::uint64_t>(t), std::move(doomed), ownArmor,
                             hold);
    }
    // Taken after the last IdentityFor call, so the only objects that may be added later are those
    // of new templates.
    const sim::Balance before = host.TakeBalance();

    host.SetRecording(false);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // The threads keep references to the callers, so the vector must not grow from here on.
    for (Caller& c : callers)
        threads.emplace_back([&c, callsEach, firstStep] {
            if (firstStep) firstStep();
            c.Run(callsEach);
        });
    // The host: locks identities for short holds, and takes and drops cells.
    std::thread hostThread([&] {
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        std::vector<ScriptValue> held;
        // Relaxed order is enough, as the flag only ends the loop; the joins make the threads'
        // results visible.
        while (!stop.load(std::memory_order_relaxed)) {
            ScriptObjectIdentity* id = world.objects[rng() % world.objects.size()];
            switch (rng() % 3) {
                case 0: {
                    const std::uint32_t saved = host.LockIdentityAsHost(id);
                    for (std::uint32_t spin = rng() % 64; spin > 0; --spin) __builtin_ia32_pause();
                    host.UnlockIdentityAsHost(id, saved);
                    break;
                }
                case 1:
                    // The cell takes a count on the object. At 32 held cells this step does
                    // nothing, which bounds the counts the host holds at once.
                    if (held.size() < 32) held.push_back(host.IdentityCell(id, id->classInfo));
                    break;
                default:
                    if (!held.empty()) {
                        // Swapping a random cell to the back releases them in mixed order without
                        // shifting the rest.
                        std::swap(held[rng() % held.size()], held.back());
                        host.ReleaseCell(&held.back());
                        held.pop_back();
                    }
            }
        }
        // Gives back what is still held, or the final balance would show extra counts.
        for (ScriptValue& cell : held) host.ReleaseCell(&cell);
    });
    for (std::thread& t : threads) t.join();
    // Set only after all callers have finished, so the host competes for the identities during
    // their whole run.
    stop = true;
    hostThread.join();
    host.SetRecording(true);

    // Each result had its declared type, and every function ran.
    std::vector<long> calls(foundation::Signatures().size());
    std::vector<long> deletes(2);
    std::vector<std::uint8_t*> newTemplates;
    for (const Caller& c : callers) {
        EXPECT_EQ(c.problems, std::vector<std::string>{});
        for (std::size_t i = 0; i < calls.size(); ++i) calls[i] += c.callsPerFunction[i];
        for (std::size_t e = 0; e < deletes.size(); ++e) deletes[e] += c.enchantmentDeletes[e];
        newTemplates.insert(newTemplates.end(), c.newTemplates.begin(), c.newTemplates.end());
    }
    // A run cut very short through the environment can fail here, because every function must have
    // been drawn at least once.
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_GT(calls[i], 0) << foundation::Signatures()[i].name;
    std::printf("%ld calls by %ld threads\n", std::accumulate(calls.begin(), calls.end(), 0L), threadCount);

    // Counts and references: every object is back at the binding's one count
    // with no handle reference; the only new objects are the new templates'.
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    // The expected end state is the starting one plus, for each new template, one object with a
    // count of 1, its binding, one armor class reference and one block.
    sim::Balance want = before;
    for (std::uint8_t* fresh : newTemplates) {
        const ScriptObjectIdentity* object = host.BoundIdentity(fresh);
        ASSERT_NE(object, nullptr) << "a new template got no object";
        want.identityWords[object] = 1;
        want.bindings[host.HandleOf(fresh)] = object;
        ++want.classRefs[kArmor];
        ++want.liveBlocks;
    }
    const sim::Balance after = host.TakeBalance();
    EXPECT_EQ(after.identityWords, want.identityWords);
    EXPECT_EQ(after.handleRefs, want.handleRefs);
    EXPECT_EQ(after.classRefs, want.classRefs);
    EXPECT_EQ(after.bindings, want.bindings);
    EXPECT_EQ(after.liveBlocks, want.liveBlocks);
    // Compared with zero rather than with the start: every array passed to MergeSpells must be
    // gone.
    EXPECT_EQ(after.liveArrays, 0u);

    // Bytes: only the functions' fields changed, no guard byte.
    for (const Watched& w : world.watched) {
        for (long offset : host.Changed(w.start, w.before)) {
            // Offsets count from the start of the record, so a changed guard byte shows as a
            // negative offset or one at or past the size.
            const bool inside = offset >= 0 && offset < static_cast<long>(w.size);
            const bool writable = std::any_of(w.writable.begin(), w.writable.end(), [&](const auto& range) {
                return offset >= static_cast<long>(range.first) &&
                       offset < static_cast<long>(range.first + range.second);
            });
            EXPECT_TRUE(inside && writable) << w.name << " changed at offset " << offset;
        }
    }

    // Each call on an enchantment made during play took one reference in each
    // list that holds it; the one not made during play kept all of its own.
    EXPECT_EQ(kEnchantmentStart - static_cast<std::int32_t>(sim::U32(world.weaponList, 4)), deletes[0]);
    // The armor list is reversed, so enchantment 0 is its second entry. Entries are 8 bytes with
    // the count at 4, hence 12. After 300 deletes of it, both of its counts must be 300 below the
    // start; fewer would mean that two threads overwrote each other's decrement.
    EXPECT_EQ(kEnchantmentStart - static_cast<std::int32_t>(sim::U32(world.armorList, 12)), deletes[0]);
    EXPECT_EQ(kEnchantmentStart - static_cast<std::int32_t>(sim::U32(world.weaponList, 12)), deletes[1]);
    EXPECT_EQ(kEnchantmentStart - static_cast<std::int32_t>(sim::U32(world.armorList, 4)), deletes[1]);
    EXPECT_EQ(static_cast<std::int32_t>(sim::U32(world.weaponList, 20)), kEnchantmentStart);
}

}  // namespace stress
