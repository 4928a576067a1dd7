// The generator's worlds: random but well-formed records of every form kind
// the functions take, with their lists, script objects and the persistent
// form manager's enchantment lists. Now and then a world is legal but rare:
// every list empty, or lists as large as their counts allow.

#include "tests/support/surface/model.h"

namespace hardening {

// The host owns the bytes; this keeps the pointer in two places. The entry in forms_ makes the
// form a candidate for every later draw of its type, so a form must be added before other records
// can point at it, and names_ maps its address to a name for failure messages.
std::uint8_t* Session::AddForm(std::uint32_t formType, std::uint32_t size, std::uint32_t formId,
                               const std::string& name) {
    std::uint8_t* form = host_.NewForm(formType, size, formId);
    forms_[formType].push_back(form);
    names_.emplace_back(form, name);
    return form;
}

// Blocks go into names_ but not into forms_, so no draw by form type can yield one. The size may
// be 0: the empty lists below ask for that.
std::uint8_t* Session::AddBlock(std::uint32_t size, const std::string& name) {
    std::uint8_t* block = host_.NewBlock(size);
    names_.emplace_back(block, name);
    return block;
}

// The order of the steps matters: a pointer can only be drawn from forms already added, so sounds
// precede effects, effects precede spells, and spells and enchantments precede the manager's
// lists. Every draw comes from the one stream, so adding, removing or moving a draw changes the
// rest of the world that a given seed yields.
void Session::MakeRecords(Choices& c) {
    const bool empty = kind_ == Kind::kEmptyLists, large = kind_ == Kind::kLargeLists;
    // Both ends are included: count(1, 3) is 1 plus 0 to 2. high must not be below low, or the
    // range handed to Below is wrong.
    auto count = [&](std::uint32_t low, std::uint32_t high) { return low + c.Below(high - low + 1); };
    auto formId = [&] { return c.OneIn(4) ? kFirstRuntimeId + c.Below(0x1000) : c.Word(); };
    // The emptiness test comes first because Pick on an empty list would ask for Below(0), which
    // is not allowed. With nullOneIn at 3, a third of the draws give null.
    auto pickOrNull = [&](std::uint32_t formType, std::uint32_t nullOneIn) -> std::uint8_t* {
        const auto& list = forms_[formType];
        if (list.empty() || c.OneIn(nullOneIn)) return nullptr;
        return c.Pick(list);
    };

    for (std::uint32_t i = 0, n = count(1, 3); i < n; ++i) AddForm(type::kSound, kSoundSize, formId(), "sound#" + std::to_string(i));
    for (std::uint32_t i = 0, n = count(1, 2); i < n; ++i)
        AddForm(type::kDescriptor, kSmallFormSize, formId(), "descriptor#" + std::to_string(i));
    for (std::uint32_t i = 0, n = count(1, 2); i < n; ++i) AddForm(type::kPerk, kSmallFormSize, formId(), "perk#" + std::to_string(i));
    // A second pass, because the sounds were added before there was any descriptor to point at.
    for (auto* sound : forms_[type::kSound]) PutPtr(sound, testhost::sound_at::kDescriptor, pickOrNull(type::kDescriptor, 3));

    // Magic effects with random flags and codes, and 0 to 3 sound entries.
    for (std::uint32_t i = 0, n = count(2, 4); i < n; ++i) {
        const std::string name = "effect#" + std::to_string(i);
        std::uint8_t* e = AddForm(type::kMagicEffect, kMagicEffectSize, formId(), name);
        // Both cost bits are masked out of the random word and then set on their own below, so
        // each is present in one effect of three, whatever the other flags are.
        std::uint32_t flags = c.OneIn(2) ? 0 : c.Word() & ~(testhost::effect_at::kMagnitudeOutsideCost | testhost::effect_at::kDurationOutsideCost);
        if (c.OneIn(3)) flags |= testhost::effect_at::kMagnitudeOutsideCost;
        if (c.OneIn(3)) flags |= testhost::effect_at::kDurationOutsideCost;
        PutU32(e, testhost::effect_at::kCostFlags, flags);
        PutU32(e, testhost::effect_at::kExtraFactorFlags,
               c.OneIn(2) ? (c.OneIn(2) ? testhost::effect_at::kExtraFactorRestricted : 0u) : c.Word());
        PutU32(e, testhost::effect_at::kPlainnessCode, c.OneIn(8) ? c.Word() : c.Below(26));
        static const std::uint32_t kCodes78[] = {0, 4, 5, 34, 1, 2, 33, 35};
        PutU32(e, testhost::effect_at::kExtraFactorCode, c.OneIn(8) ? c.Word() : c.Pick(kCodes78));
        static const std::uint32_t kCodes88[] = {1, 1, 1, 0, 2};
        PutU32(e, testhost::effect_at::kExtraFactorGate, c.OneIn(8) ? c.Word() : c.Pick(kCodes88));
        // In a world of large lists about half the effects get 40 to 99 entries and the others
        // keep the usual 0 to 3.
        const std::uint32_t sounds = empty ? 0 : large && c.OneIn(2) ? 40 + c.Below(60) : c.Below(4);
        // An effect without sounds gets either a null list or a block of size 0, so that a count
        // of 0 is met with both kinds of pointer.
        std::uint8_t* list = sounds || c.OneIn(2) ? AddBlock(testhost::effect_at::kSoundEntrySize * sounds, name + ".sounds") : nullptr;
        for (std::uint32_t k = 0; k < sounds; ++k) {
            PutU32(list, testhost::effect_at::kSoundEntrySize * k, c.OneIn(6) ? c.Word() : c.Below(4));
            PutPtr(list, testhost::effect_at::kSoundEntrySize * k + 4, pickOrNull(type::kSound, 5));
        }
        PutPtr(e, testhost::effect_at::kSoundList, list);
        PutU32(e, testhost::effect_at::kSoundCount, sounds);
    }

    // Spells with 0 to 4 effect entries (hundreds for the first in a world of
    // large lists), the count matching the list, and one with room for a
    // merge of several.
    for (std::uint32_t i = 0, n = count(3, 6); i <= n; ++i) {
        const std::string name = i < n ? "spell#" + std::to_string(i) : "spell#large";
        std::uint8_t* s = AddForm(type::kSpell, kSpellSize, formId(), name);
        // The roomy spell has 8 to 12 entries, so two sources of 4 each always fit, while three of
        // them, 12 entries, fit only if it drew the maximum.
        std::uint32_t entries = i < n ? c.Below(5) : 8 + c.Below(5);
        if (large && i == 0) entries = 100 + c.Below(200);
        // Drawn apart from the first spell's 100 to 299, giving 100 to 399. With 250 entries in
        // the first, a target of 180 is predicted as too small and one of 350 lets the merge
        // proceed.
        if (large && i == n) entries = 100 + c.Below(300);  // room for the large one now and then
        // Comes last so that it overrides the counts already drawn.
        if (empty) entries = 0;
        // Unlike the sound and leveled lists, this block holds only 4-byte pointers; each entry is
        // a block of its own, filled before its address is stored.
        std::uint8_t* list = entries || c.OneIn(2) ? AddBlock(4 * entries, name + ".effects") : nullptr;
        for (std::uint32_t k = 0; k < entries; ++k) {
            std::uint8_t* entry = AddBlock(kEntrySize, name + ".entry" + std::to_string(k));
            PutF32(entry, testhost::entry_at::kMagnitude, RandomFloat(c));
            PutU32(entry, testhost::entry_at::kArea, RandomInt(c));
            PutU32(entry, testhost::entry_at::kDuration, RandomInt(c));
            PutPtr(entry, testhost::entry_at::kEffect, pickOrNull(type::kMagicEffect, 6));
            PutF32(entry, testhost::entry_at::kCost, RandomFloat(c));
            PutU32(entry, testhost::entry_at::kCarried, c.Word());
            PutPtr(list, 4 * k, entry);
        }
        PutPtr(s, testhost::spell_at::kEffectList, list);
        PutU32(s, testhost::spell_at::kEffectCount, entries);
        // Half the spells get 0, a quarter 1 and a quarter any word.
        PutU32(s, testhost::spell_at::kMergeFlag, c.OneIn(2) ? 0 : c.OneIn(2) ? 1 : c.Word());
        PutU32(s, testhost::spell_at::kMagickaCost, RandomInt(c));
        static const std::uint32_t kSmallCodes[] = {0, 1, 2, 3, 0xFFFFFFFF};
        PutU32(s, testhost::spell_at::kSpellType, c.OneIn(4) ? c.Word() : c.Pick(kSmallCodes));
        PutF32(s, testhost::spell_at::kCastTime, RandomFloat(c));
        PutU32(s, testhost::spell_at::kCastType, c.OneIn(4) ? c.Word() : c.Pick(kSmallCodes));
        PutU32(s, testhost::spell_at::kDelivery, c.OneIn(4) ? c.Word() : c.Pick(kSmallCodes));
        PutF32(s, testhost::spell_at::kChargeTime, RandomFloat(c));
        PutU32(s, testhost::spell_at::kUnk1C, c.Word());
        PutPtr(s, testhost::spell_at::kPerk, pickOrNull(type::kPerk, 2));
    }

    for (std::uint32_t i = 0, n = count(1, 2); i < n; ++i) {
        std::uint8_t* light = AddForm(type::kLight, kLightSize, formId(), "light#" + std::to_string(i));
        // Fills the record word by word from the first field to its end; the two bounds must lie a
        // multiple of 4 apart, or the last write would run past the record.
        for (std::uint32_t o = testhost::light_at::kDuration; o < kLightSize; o += 4) PutU32(light, o, RandomInt(c));
    }
    for (std::uint32_t i = 0, n = count(1, 2); i < n; ++i) {
        std::uint8_t* weather = AddForm(type::kWeather, kWeatherSize, formId(), "weather#" + std::to_string(i));
        for (std::uint32_t o = testhost::weather_at::kFirst; o < kWeatherSize; o += 4) PutU32(weather, o, c.Word());
    }

    // Leveled lists with 0 to 5 entries (up to the count byte's 255 in a
    // world of large lists).
    for (std::uint32_t i = 0, n = count(1, 3); i < n; ++i) {
        const std::string name = "leveled#" + std::to_string(i);
        std::uint8_t* list = AddForm(type::kLeveled, kLeveledSize, formId(), name);
        std::uint32_t entries = c.Below(6);
        // Either exactly 255 or 200 to 255. More must not be drawn: the count is stored in a
        // single byte, so 256 entries would be recorded as 0.
        if (large) entries = c.OneIn(2) ? 255 : 200 + c.Below(56);
        if (empty) entries = 0;
        std::uint8_t* block = entries || c.OneIn(2) ? AddBlock(kLeveledEntrySize * entries, name + ".entries") : nullptr;
        for (std::uint32_t k = 0; k < entries; ++k) {
            PutU32(block, kLeveledEntrySize * k, c.Word());
            PutU16(block, kLeveledEntrySize * k + testhost::leveled_at::kEntryItemCount, static_cast<std::uint16_t>(c.Word()));
            PutU16(block, kLeveledEntrySize * k + testhost::leveled_at::kEntryItemCount + 2, static_cast<std::uint16_t>(c.Word()));
            PutU32(block, kLeveledEntrySize * k + 8, c.Word());
        }
        PutPtr(list, testhost::leveled_at::kEntries, block);
        list[testhost::leveled_at::kEntryCount] = static_cast<std::uint8_t>(entries);
    }

    // Armors, some with a template (itself now and then).
    for (std::uint32_t i = 0, n = count(1, 3); i < n; ++i) AddForm(type::kArmor, kArmorSize, formId(), "armor#" + std::to_string(i));
    // Runs once all armors exist, so a template may be an earlier armor, a later one or the armor
    // itself, and chains can form loops.
    for (auto* armor : forms_[type::kArmor]) PutPtr(armor, testhost::armor_at::kTemplate, pickOrNull(type::kArmor, 3));

    // Enchantments with identifiers around the first run-time identifier, in
    // the manager's lists with random counts.
    static const std::uint32_t kEnchantmentIds[] = {0xFEFFFFFF, 0xFF000000, 0xFF000001, 0xFF7FFFFF,
                                                    0xFFFFFFFF, 0x00012EB7, 0x80000000};
    for (std::uint32_t i = 0, n = count(1, 4); i < n; ++i)
        AddForm(type::kEnchantment, kSmallFormSize, c.OneIn(4) ? c.Word() : c.Pick(kEnchantmentIds),
                "enchantment#" + std::to_string(i));
    // Picks straight from the lists without a null case, which relies on at least one spell and
    // one enchantment having been added above. One entry in eight names a spell instead of an
    // enchantment, the same form can occur twice, and counts may be zero or negative.
    auto enchantmentList = [&] {
        std::vector<std::pair<const void*, std::int32_t>> list;
        static const std::int32_t kCounts[] = {1, 1, 2, 3, 0, -1};
        for (std::uint32_t k = 0, n = empty ? 0 : large ? 100 + c.Below(200) : c.Below(5); k < n; ++k) {
            const void* form = c.OneIn(8) ? static_cast<const void*>(c.Pick(forms_[type::kSpell]))
                                          : static_cast<const void*>(c.Pick(forms_[type::kEnchantment]));
            list.emplace_back(form, c.OneIn(6) ? static_cast<std::int32_t>(c.Word()) : c.Pick(kCounts));
        }
        return list;
    };
    // The two lists are drawn in separate statements because C++ leaves the evaluation order of
    // function arguments open; drawn inside the call below, the same seed could give different
    // worlds under different compilers.
    const auto weapon = enchantmentList();
    const auto armor = enchantmentList();
    host_.SetEnchantmentLists(weapon, armor);
    // Read back from the manager after the lists are set, since names are looked up by address.
    names_.emplace_back(PtrAt(host_.Manager(), testhost::manager_at::kWeaponList), "weapon enchantment list");
    names_.emplace_back(PtrAt(host_.Manager(), testhost::manager_at::kArmorList), "armor enchantment list");

    // Plain forms, some of them movement types.
    for (std::uint32_t i = 0, n = count(1, 3); i < n; ++i) {
        const std::string name = "form#" + std::to_string(i);
        std::uint8_t* form = AddForm(type::kForm, kPlainFormSize, formId(), name);
        if (!c.OneIn(3)) {
            // The movement record is named but not added to forms_; only the plain form it was
            // made for can be drawn.
            std::uint8_t* movement = host_.MakeMovementType(form, kMovementRecordSize);
            names_.emplace_back(movement, name + ".movement");
            for (std::uint32_t k = 0; k < kMovementTableFloats; ++k) PutF32(movement, testhost::movement_at::kTable + 4 * k, RandomFloat(c));
        }
    }

    // Script objects: most forms already have one; some are deleted.
    for (auto& [formType, list] : forms_) {
        for (auto* form : list) {
            if (!c.OneIn(4)) host_.IdentityFor(form);
            if (c.OneIn(12)) host_.Invalidate(form);
        }
    }
    // Identities bound to no form: of a class, of no class, with a handle
    // that names nothing.
    for (std::uint32_t i = 0; i < 2; ++i) loose_.push_back(host_.CreateIdentity(host_.ClassInfo(c.Pick(type::kAll))));
    loose_.push_back(host_.CreateIdentity(nullptr));
    ScriptObjectIdentity* junk = host_.CreateIdentity(host_.ClassInfo(c.Pick(type::kAll)));
    // Replaces the handle after creation. A cell holding this identity is not null, yet the lookup
    // by handle should find no record, so the prediction treats it as naming no form.
    junk->handle = 0x0001000000FFFFF0ull;
    loose_.push_back(junk);
}

// ------------------------------------------------------------------ values

}  // namespace hardening
