// Deriving what a call may do to the host from its function and its
// arguments: the fields it may write (by the records its arguments reach) and
// the host routines it may call.

#include <algorithm>
#include <set>
#include <utility>

#include "tests/support/surface/model.h"

namespace hardening {

namespace {

// ------------------------------------------------------------------ what a function may write

// Where a rule's spans lie: the records a call reaches through its arguments.
enum class Place {
    kForm,                // the form argument itself
    kEffectEntries,       // each effect entry of the spell argument
    kMovementTable,       // the record the run-time cast answers for the form argument
    kLeveledEntries,      // each entry of the leveled list argument
    kEnchantmentEntries,  // the manager's list entries holding the run-time enchantment argument
    kMergeTarget,         // the target spell, when the merge is not refused
    kMergedEntries,       // the target's entries 0 to total - 1, when the merge is not refused
};

// `count` fields of `width` bytes back to back from `offset`.
struct Span {
    std::uint32_t offset, count, width;
};

struct WriteRule {
    const char* function;
    Place place;
    unsigned arg;
    std::vector<Span> spans;
    bool single;  // the call changes at most one of the fields
};

const std::vector<WriteRule>& WriteRules() {
    namespace spell = testhost::spell_at;
    namespace entry = testhost::entry_at;
    using testhost::light_at::kChannels;
    constexpr const auto& kWeather = testhost::weather_at::kChannels;
    static const std::vector<WriteRule> rules = {
        {"SetNthLevelItemCount", Place::kLeveledEntries, 0, {{testhost::leveled_at::kEntryItemCount, 1, 2}}, true},
        {"DeletePersistentEnch", Place::kEnchantmentEntries, 0, {{testhost::manager_at::kEntryRefs, 1, 4}}, false},
        {"SetLightDuration", Place::kForm, 0, {{testhost::light_at::kDuration, 1, 4}}, true},
        {"SetLightRadius", Place::kForm, 0, {{testhost::light_at::kRadius, 1, 4}}, true},
        {"SetLightInt", Place::kForm, 0, {{kChannels[0], 5, 4}, {kChannels[5], 3, 4}, {kChannels[8], 3, 4}}, true},
        {"SetMovementType", Place::kMovementTable, 0, {{testhost::movement_at::kTable, kMovementTableFloats, 4}}, true},
        {"SetWeatherInt", Place::kForm, 0, {{kWeather[0].offset, 6, 1}, {kWeather[6].offset, 1, 2}, {kWeather[7].offset, 2, 4}, {kWeather[9].offset, 4, 1}},
         true},
        {"SetSoundDescriptor", Place::kForm, 0, {{testhost::sound_at::kDescriptor, 1, 4}}, true},
        {"SetSpellNthMagicEffect", Place::kEffectEntries, 0, {{entry::kEffect, 1, 4}}, true},
        {"SetSpellNthMagicEffectMagnitude", Place::kEffectEntries, 0, {{entry::kMagnitude, 1, 4}}, true},
        {"SetSpellNthMagicEffectDuration", Place::kEffectEntries, 0, {{entry::kDuration, 1, 4}}, true},
        {"SetSpellNthMagicEffectArea", Place::kEffectEntries, 0, {{entry::kArea, 1, 4}}, true},
        {"SetSpellNthMagicEffectCost", Place::kEffectEntries, 0, {{entry::kCost, 1, 4}}, true},
        {"SetSpellType", Place::kForm, 0, {{spell::kSpellType, 1, 4}}, true},
        {"SetSpellCastType", Place::kForm, 0, {{spell::kCastType, 1, 4}}, true},
        {"SetSpellCastTime", Place::kForm, 0, {{spell::kCastTime, 1, 4}}, true},
        {"SetSpellChargeTime", Place::kForm, 0, {{spell::kChargeTime, 1, 4}}, true},
        {"SetSpellDelivery", Place::kForm, 0, {{spell::kDelivery, 1, 4}}, true},
        {"SetSpellPerk", Place::kForm, 0, {{spell::kPerk, 1, 4}}, true},
        {"SetMagickaCost", Place::kForm, 0, {{spell::kMagickaCost, 1, 4}}, true},
        // Not the untouched word inside the data block, the charge time nor the kUnk1C word.
        {"MergeSpells", Place::kMergeTarget, 0, {{spell::kMergeFlag, 1, 4}, {spell::kMagickaCost, 1, 4}, {spell::kSpellType, 4, 4}, {spell::kPerk, 1, 4}},
         false},
        {"MergeSpells", Place::kMergedEntries, 0, {{entry::kMagnitude, entry::kSize / 4, 4}}, false},
    };
    return rules;
}

}  // namespace

const Unit* AllowedWrites::Find(const void* record, long offset) const {
    // Fields of one record do not overlap: the last one starting at or before
    // the offset is the only candidate.
    auto it = std::upper_bound(units.begin(), units.end(), Unit{record, static_cast<std::uint32_t>(std::max(offset, 0L)), ~0u});
    if (offset < 0 || it == units.begin()) return nullptr;
    --it;
    if (it->record != record || offset >= static_cast<long>(it->offset + it->width)) return nullptr;
    return &*it;
}

AllowedWrites DeriveWrites(testhost::Host& host, const Registered& fn, const Prediction& p) {
    // ---- fields the call may write
    std::set<Unit> allowed;
    AllowedWrites out;
    for (const WriteRule& rule : WriteRules()) {
        if (fn.name != rule.function) continue;
        out.single = out.single || rule.single;
        std::vector<std::pair<const void*, std::uint32_t>> places;  // record, base offset
        std::uint8_t* form = p.Form(rule.arg);
        switch (rule.place) {
            case Place::kForm:
                if (form) places.emplace_back(form, 0);
                break;
            case Place::kEffectEntries:
            case Place::kMergedEntries:
                if (form && (rule.place == Place::kEffectEntries || p.merge == Merge::kProceeds)) {
                    const std::uint32_t n = rule.place == Place::kEffectEntries ? U32(form, testhost::spell_at::kEffectCount) : p.mergeTotal;
                    for (std::uint32_t i = 0; i < n; ++i) places.emplace_back(PtrAt(PtrAt(form, testhost::spell_at::kEffectList), 4 * i), 0);
                }
                break;
            case Place::kMergeTarget:
                if (form && p.merge == Merge::kProceeds) places.emplace_back(form, 0);
                break;
            case Place::kMovementTable:
                if (form) {
                    if (void* movement = host.MovementFor(form)) places.emplace_back(movement, 0);
                }
                break;
            case Place::kLeveledEntries:
                if (form)
                    for (std::uint32_t i = 0; i < form[testhost::leveled_at::kEntryCount]; ++i)
                        places.emplace_back(PtrAt(form, testhost::leveled_at::kEntries), kLeveledEntrySize * i);
                break;
            case Place::kEnchantmentEntries:
                if (form && U32(form, testhost::form_at::kFormId) >= kFirstRuntimeId) {
                    namespace manager = testhost::manager_at;
                    for (auto [list, count] : {std::pair{manager::kWeaponList, manager::kWeaponCount},
                                               std::pair{manager::kArmorList, manager::kArmorCount}}) {
                        const std::uint8_t* entries = PtrAt(host.Manager(), list);
                        for (std::uint32_t i = 0; i < U32(host.Manager(), count); ++i)
                            if (PtrAt(entries, manager::kEntrySize * i) == form)
                                places.emplace_back(entries, manager::kEntrySize * i);
                    }
                }
                break;
        }
        for (const auto& [record, at] : places)
            for (const Span& span : rule.spans)
                for (std::uint32_t k = 0; k < span.count; ++k)
                    allowed.insert(Unit{record, at + span.offset + k * span.width, span.width});
    }
    out.units.assign(allowed.begin(), allowed.end());
    return out;
}

namespace {
// Host routines a function may call beyond those its signature brings.
struct RoutineRule {
    const char* function;
    const char* routine;
};
constexpr RoutineRule kExtraRoutines[] = {
    {"StringDecimals", "StringRefConstruct"},
    {"GetMovementType", "HostDynamicCast"},
    {"SetMovementType", "HostDynamicCast"},
    {"DeletePersistent", "PersistentFormManager::DeleteForm"},
    {"DeletePersistentEnch", "PersistentFormManager::DeleteForm"},
};

// What any call may ask of the host: its arguments and the release of the
// result cell's old content.
const char* const kCallRoutines[] = {"HostArgBaseIndex", "HostArgValueAt", "ScriptValueRelease"};
// Reading a form argument or a form array element.
const char* const kFormArgumentRoutines[] = {"HandlePolicy::IsHandleOfType", "HandlePolicy::IsHandleValid",
                                             "HandlePolicy::ResolveHandle"};
// Recognising an array of a script class.
const char* const kClassArrayRoutines[] = {"ScriptRegistry::ClassInfoForType"};
const char* const kStringRoutines[] = {"StringRefAssign"};
// Returning a form: finding or making its script object.
const char* const kFormResultRoutines[] = {
    "ScriptRegistry::ClassInfoForType", "ScriptRegistry::HandlePolicyOf", "HandlePolicy::MakeHandle",
    "ScriptRegistry::FindBoundObject",  "ScriptRegistry::CreateObject",   "ScriptRegistry::FormTypeOfClass",
    "HandlePolicy::IsHandleOfType",     "HandlePolicy::InvalidHandle",    "ScriptRegistry::BindPolicyOf",
    "BindIdentityToHandle",             "ScriptValueCopy",                "HandlePolicy::RetainHandle",
    "HandlePolicy::ReleaseHandle",      "ScriptIdentityDestruct",         "HostHeapFree",
};

}  // namespace

std::vector<std::string> AllowedRoutines(const Registered& fn) {
    std::set<std::string> routines(std::begin(kCallRoutines), std::end(kCallRoutines));
    for (ScriptTypeId t : fn.params) {
        if (IsClassType(t) || IsClassArrayType(t)) routines.insert(std::begin(kFormArgumentRoutines), std::end(kFormArgumentRoutines));
        if (IsClassArrayType(t)) routines.insert(std::begin(kClassArrayRoutines), std::end(kClassArrayRoutines));
        if (t == cell::kString) routines.insert(std::begin(kStringRoutines), std::end(kStringRoutines));
    }
    if (fn.result == cell::kString) routines.insert(std::begin(kStringRoutines), std::end(kStringRoutines));
    if (IsClassType(fn.result)) routines.insert(std::begin(kFormResultRoutines), std::end(kFormResultRoutines));
    for (const RoutineRule& rule : kExtraRoutines)
        if (fn.name == rule.function) routines.insert(rule.routine);
    return {routines.begin(), routines.end()};
}

}  // namespace hardening
