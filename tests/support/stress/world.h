#pragma once
// The forms the stress run's callers share: spells and their effects, magic
// effects with sound lists, lights, weathers, leveled lists, a chain of armor
// templates, movement types and the enchantments made during play, each
// record watched with the byte ranges the functions may write.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testhost/fixture.h"

namespace stress {

using testhost::Host;
using testhost::Word;

using namespace testhost::form_code;
namespace spell_at = testhost::spell_at;
namespace entry_at = testhost::entry_at;
namespace effect_at = testhost::effect_at;
namespace armor_at = testhost::armor_at;
namespace light_at = testhost::light_at;
namespace leveled_at = testhost::leveled_at;
namespace manager_at = testhost::manager_at;

// A record the run may change only inside the given byte ranges.
struct Watched {
    std::string name;
    const std::uint8_t* start;
    std::uint32_t size;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> writable;  // offset, length
    testhost::Snapshot before;
    // Written only by interlocked operations: the race check keeps judging
    // its fields, where other records' writable fields race by design.
    bool interlocked = false;
};

// The forms the callers share, each with its script object made before the
// threads start, as the VM's would be.
struct World {
    std::map<std::string, std::vector<std::uint8_t*>> pools;  // by script class name
    std::vector<std::uint8_t*> enchantments;                  // [0, 1] made during play, [2] not
    std::uint8_t* weaponList = nullptr;                       // entries: 0, 1, 2
    std::uint8_t* armorList = nullptr;                        // entries: 1, 0
    std::vector<Watched> watched;
    std::vector<ScriptObjectIdentity*> objects;
    std::vector<std::uint8_t*> templated;  // armors with a template
};

// The enchantments' reference counts at the start, far from 0 either way.
constexpr std::int32_t kEnchantmentStart = 1 << 30;

// Builds the shared forms in the host, each with its script object made
// before the threads start, and snapshots every watched record.
class WorldBuilder {
public:
    WorldBuilder(Host& host, World& world) : host(host), world(world) {}

    void Build() {
        for (int i = 0; i < 3; ++i) Form(kSound, testhost::sound_at::kSize, "Sound", {{testhost::sound_at::kDescriptor, 4}});
        for (int i = 0; i < 2; ++i) Form(kSoundDescriptor, testhost::form_at::kSize, "SoundDescriptor");
        for (int i = 0; i < 2; ++i) Form(kPerk, testhost::form_at::kSize, "Perk");
        for (std::uint32_t i = 0; i < 4; ++i) {
            std::uint8_t* effect = Form(kMagicEffect, effect_at::kSize, "MagicEffect");
            testhost::PutU32(effect, effect_at::kCostFlags,
                        i == 1 ? effect_at::kMagnitudeOutsideCost : (i == 2 ? effect_at::kDurationOutsideCost : 0));
            testhost::PutU32(effect, effect_at::kExtraFactorFlags, i == 3 ? effect_at::kExtraFactorRestricted : 0);
            testhost::PutU32(effect, effect_at::kPlainnessCode, i == 2 ? 20 : 0);
            testhost::PutU32(effect, effect_at::kExtraFactorCode, 4);
            testhost::PutU32(effect, effect_at::kExtraFactorGate, 1);
            std::uint8_t* sounds = Block(2 * effect_at::kSoundEntrySize, "sound list");
            for (std::uint32_t k = 0; k < 2; ++k) {
                testhost::PutU32(sounds, effect_at::kSoundEntrySize * k, k + 1);
                testhost::PutPtr(sounds, effect_at::kSoundEntrySize * k + 4, world.pools["Sound"][(i + k) % 3]);
            }
            testhost::PutPtr(effect, effect_at::kSoundList, sounds);
            testhost::PutU32(effect, effect_at::kSoundCount, 2);
        }
        // Spells of 1 to 4 effects and one target with room for every merge.
        for (std::uint32_t i = 0; i < 9; ++i) {
            const std::uint32_t count = i == 8 ? 12 : 1 + i % 4;
            std::uint8_t* spell = Form(kSpell, spell_at::kSize, "Spell",
                                      {{spell_at::kMergeFlag, 4},
                                       {spell_at::kMagickaCost, 4},
                                       {spell_at::kSpellType, spell_at::kUnk1C - spell_at::kSpellType},
                                       {spell_at::kPerk, 4}});
            std::uint8_t* list = Block(4 * count, "effect list");
            for (std::uint32_t k = 0; k < count; ++k) {
                std::uint8_t* entry = Block(entry_at::kSize, "effect entry", {{0, entry_at::kSize}});
                testhost::PutF32(entry, entry_at::kMagnitude, 1.0f + static_cast<float>(k));
                testhost::PutU32(entry, entry_at::kArea, k);
                testhost::PutU32(entry, entry_at::kDuration, 10 * k);
                testhost::PutPtr(entry, entry_at::kEffect, world.pools["MagicEffect"][(i + k) % 4]);
                testhost::PutF32(entry, entry_at::kCost, 2.5f * static_cast<float>(k + 1));
                testhost::PutPtr(list, 4 * k, entry);
            }
            testhost::PutPtr(spell, spell_at::kEffectList, list);
            testhost::PutU32(spell, spell_at::kEffectCount, count);
            for (std::uint32_t offset : {spell_at::kMergeFlag, spell_at::kMagickaCost, spell_at::kSpellType, spell_at::kCastType,
                                          spell_at::kDelivery, spell_at::kUnk1C})
                testhost::PutU32(spell, offset, i % 3);
            testhost::PutF32(spell, spell_at::kCastTime, 0.5f);
            testhost::PutPtr(spell, spell_at::kPerk, nullptr);
        }
        for (int i = 0; i < 3; ++i) Form(kLight, light_at::kSize, "Light",
                 {{light_at::kChannels[0], 5 * 4}, {light_at::kChannels[5], 3 * 4}, {light_at::kChannels[8], 3 * 4}});
        for (int i = 0; i < 2; ++i) Form(kWeather, testhost::weather_at::kSize, "Weather",
                 {{testhost::weather_at::kFirst, testhost::weather_at::kSize - testhost::weather_at::kFirst}});
        for (int i = 0; i < 2; ++i) {
            std::uint8_t* list = Form(kLeveledItem, leveled_at::kSize, "LeveledItem");
            std::uint8_t* entries = Block(leveled_at::kEntrySize * 3, "leveled entries",
                                          {{leveled_at::kEntryItemCount, 2},
                                           {leveled_at::kEntrySize + leveled_at::kEntryItemCount, 2},
                                           {2 * leveled_at::kEntrySize + leveled_at::kEntryItemCount, 2}});
            testhost::PutPtr(list, leveled_at::kEntries, entries);
            list[leveled_at::kEntryCount] = 3;
        }
        // Armors: a chain of templates and one without.
        std::vector<std::uint8_t*>& armors = world.pools["Armor"];
        for (int i = 0; i < 3; ++i) Form(kArmor, armor_at::kSize, "Armor");
        testhost::PutPtr(armors[0], armor_at::kTemplate, armors[1]);
        testhost::PutPtr(armors[1], armor_at::kTemplate, nullptr);
        testhost::PutPtr(armors[2], armor_at::kTemplate, armors[0]);
        world.templated = {armors[0], armors[2]};
        // Movement types behind plain forms, and lights as forms that are none.
        for (int i = 0; i < 2; ++i) {
            std::uint8_t* form = Form(kForm, 0x20, "Form");
            std::uint8_t* movement = host.MakeMovementType(form, testhost::movement_at::kSize);
            Watch("movement type", movement, testhost::movement_at::kSize,
                  {{testhost::movement_at::kTable, 4 * testhost::movement_at::kFloats}});
        }
        world.pools["Form"].push_back(world.pools["Light"][0]);
        for (std::uint32_t formId : {0xFF000010u, 0xFF000011u, 0x00012345u}) {
            world.enchantments.push_back(Form(kEnchantment, testhost::form_at::kSize, "Enchantment"));
            testhost::PutU32(world.enchantments.back(), testhost::form_at::kFormId, formId);
        }
        host.SetEnchantmentLists({{world.enchantments[0], kEnchantmentStart},
                                  {world.enchantments[1], kEnchantmentStart},
                                  {world.enchantments[2], kEnchantmentStart}},
                                 {{world.enchantments[1], kEnchantmentStart}, {world.enchantments[0], kEnchantmentStart}});
        world.weaponList = static_cast<std::uint8_t*>(testhost::Ptr(host.Manager(), manager_at::kWeaponList));
        world.armorList = static_cast<std::uint8_t*>(testhost::Ptr(host.Manager(), manager_at::kArmorList));
        // The first two weapon entries and both armor entries name enchantments
        // made during play: only their counts may change.
        constexpr std::uint32_t kRefs = manager_at::kEntryRefs, kEntry = manager_at::kEntrySize;
        Watch("weapon enchantments", world.weaponList, 3 * kEntry, {{kRefs, 4}, {kEntry + kRefs, 4}});
        Watch("armor enchantments", world.armorList, 2 * kEntry, {{kRefs, 4}, {kEntry + kRefs, 4}});
        world.watched.end()[-2].interlocked = world.watched.end()[-1].interlocked = true;

        for (auto& [name, pool] : world.pools)
            for (std::uint8_t* form : pool) world.objects.push_back(host.IdentityFor(form));
        std::sort(world.objects.begin(), world.objects.end());
        world.objects.erase(std::unique(world.objects.begin(), world.objects.end()), world.objects.end());
        for (Watched& w : world.watched) w.before = host.Snap(w.start);
    }

private:
    std::uint8_t* Form(std::uint32_t type, std::uint32_t size, const char* pool,
                       std::vector<std::pair<std::uint32_t, std::uint32_t>> writable = {}) {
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
    void Watch(std::string name, const std::uint8_t* start, std::uint32_t size,
               std::vector<std::pair<std::uint32_t, std::uint32_t>> writable) {
        world.watched.push_back({std::move(name), start, size, std::move(writable), {}});
    }

    Host& host;
    World& world;
};

}  // namespace stress
