#pragma once
// Spells, their effect entries, magic effects and sounds. Records are the
// host's; only the fields the plugin touches are named.

#include <cstddef>
#include <cstdint>

#include "host/form.h"
#include "host/form_type.h"

// A magic effect.
struct EffectSetting {
    static constexpr std::uint32_t kFormType = form_type::kEffectSetting;
    // costFlags
    static constexpr std::uint32_t kMagnitudeOutsideCost = 0x400;  // nor scaled by the extra factor
    static constexpr std::uint32_t kDurationOutsideCost = 0x200;
    // extraFactorFlags
    static constexpr std::uint32_t kExtraFactorRestricted = 0x2;   // only for some extraFactorCode values

    struct SoundEntry {
        std::uint32_t key;  // 0  the kind of sound this entry supplies
        TESForm* sound;     // 4
    };

    std::uint8_t hostBytes00[0x08];      // 00
    std::uint32_t costFlags;             // 08  which values count in a merged cost
    std::uint8_t hostBytes0C[0x2C];      // 0C
    std::uint32_t extraFactorFlags;      // 38  whether the extra factor is restricted by code
    std::uint8_t hostBytes3C[0x08];      // 3C
    std::uint32_t plainnessCode;         // 44  18 to 22: a merge answers its effect count
    std::uint8_t hostBytes48[0x30];      // 48
    std::uint32_t extraFactorCode;       // 78  the codes a restricted extra factor applies to
    std::uint8_t hostBytes7C[0x0C];      // 7C
    std::uint32_t extraFactorGate;       // 88  1: the extra factor may apply at all
    std::uint8_t hostBytes8C[0x4C];      // 8C
    HostArray<SoundEntry> sounds;        // D8  count at E0
};
using EffectSoundEntry = EffectSetting::SoundEntry;
static_assert(sizeof(EffectSoundEntry) == 8);
static_assert(offsetof(EffectSoundEntry, sound) == 0x4);
static_assert(offsetof(EffectSetting, costFlags) == 0x08);
static_assert(offsetof(EffectSetting, extraFactorFlags) == 0x38);
static_assert(offsetof(EffectSetting, plainnessCode) == 0x44);
static_assert(offsetof(EffectSetting, extraFactorCode) == 0x78);
static_assert(offsetof(EffectSetting, extraFactorGate) == 0x88);
static_assert(offsetof(EffectSetting, sounds) == 0xD8);
static_assert(offsetof(EffectSetting, sounds.count) == 0xE0);

// One effect of a spell; the spell's effect list holds pointers to these.
struct EffectEntry {
    float magnitude;          // 00
    std::uint32_t area;       // 04
    std::uint32_t duration;   // 08
    EffectSetting* effect;    // 0C  null for none
    float cost;               // 10
    std::uint32_t carried;    // 14  copied by merging, never interpreted
};
static_assert(offsetof(EffectEntry, area) == 0x04);
static_assert(offsetof(EffectEntry, duration) == 0x08);
static_assert(offsetof(EffectEntry, effect) == 0x0C);
static_assert(offsetof(EffectEntry, cost) == 0x10);
static_assert(offsetof(EffectEntry, carried) == 0x14);



// A spell. The data block runs from +0x6C to +0x8C; the word at +0x70 inside
// it is never touched.
struct SpellItem {
    static constexpr std::uint32_t kFormType = form_type::kSpellItem;

    std::uint8_t hostBytes00[0x34];        // 00
    HostArray<EffectEntry*> effects;       // 34  count at 3C
    std::uint32_t mergeFlag;               // 40  set in a merged spell when set in any source
    std::uint8_t hostBytes44[0x28];        // 44
    std::uint32_t magickaCost;             // 6C  block 00
    std::uint32_t hostWord70;              // 70  block 04, untouched
    std::uint32_t spellType;               // 74  block 08
    float castTime;                        // 78  block 0C
    std::uint32_t castingType;             // 7C  block 10
    std::uint32_t delivery;                // 80  block 14
    std::uint32_t chargeTimeBits;          // 84  block 18, a float moved as its bits
    std::uint32_t unk1C;                   // 88  block 1C
    BGSPerk* perk;                         // 8C  null for none
};
static_assert(offsetof(SpellItem, effects) == 0x34);
static_assert(offsetof(SpellItem, effects.count) == 0x3C);
static_assert(offsetof(SpellItem, mergeFlag) == 0x40);
static_assert(offsetof(SpellItem, magickaCost) == 0x6C);
static_assert(offsetof(SpellItem, hostWord70) == 0x70);
static_assert(offsetof(SpellItem, spellType) == 0x74);
static_assert(offsetof(SpellItem, castTime) == 0x78);
static_assert(offsetof(SpellItem, castingType) == 0x7C);
static_assert(offsetof(SpellItem, delivery) == 0x80);
static_assert(offsetof(SpellItem, chargeTimeBits) == 0x84);
static_assert(offsetof(SpellItem, unk1C) == 0x88);
static_assert(offsetof(SpellItem, perk) == 0x8C);



// A sound form.
struct TESSound {
    static constexpr std::uint32_t kFormType = form_type::kTESSound;
    std::uint8_t hostBytes00[0x20];          // 00
    BGSSoundDescriptorForm* descriptor;      // 20  null for none
};
static_assert(offsetof(TESSound, descriptor) == 0x20);
