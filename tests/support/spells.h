#pragma once
// Shared by the spell and form tests: spells, effect entries, magic effects and
// sounds built at their raw byte offsets, snapshots of every record a call
// could reach, and typed wrappers around a dispatched call.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testhost/fixture.h"

namespace spells {

using namespace testhost::form_code;
namespace spell_at = testhost::spell_at;
namespace entry_at = testhost::entry_at;
namespace effect_at = testhost::effect_at;

inline constexpr std::uint32_t kMinusOne = 0xFFFFFFFFu;

// The byte offsets [offset, offset + 4), as Host::Changed lists them.
inline std::vector<long> Word4(long offset) { return {offset, offset + 1, offset + 2, offset + 3}; }

using testhost::Bits;

// What a call changed: record name to changed offsets, unchanged records left out.
using Changes = std::map<std::string, std::vector<long>>;

class SpellTest : public testhost::PluginTest {
protected:
    struct Entry {
        float magnitude = 1.0f;
        std::uint32_t area = 0x0A0A;
        std::uint32_t duration = 0x0D0D;
        const void* effect = nullptr;
        float cost = 1.0f;
    };

    // A spell whose effect list holds the entries. The list block holds one
    // more entry past the count, costly and with sounds under every key used
    // here, that no function may reach. The data block fields hold distinct
    // words; the untouched word inside the block and the list's middle word
    // keep the canary.
    std::uint8_t* NewSpell(const std::vector<Entry>& entries, std::uint32_t formId = 0x0001F00D) {
        std::uint8_t* spell = host.NewForm(kSpell, spell_at::kSize, formId);
        const auto n = static_cast<std::uint32_t>(entries.size());
        std::uint8_t* list = host.NewBlock(4 * (n + 1));
        for (std::uint32_t i = 0; i < n; ++i) testhost::PutPtr(list, 4 * i, NewEntry(entries[i]));
        std::uint8_t* hiddenEffect = NewMagicEffect({{1, NewSound(0xBAD1)}, {2, NewSound(0xBAD2)}, {3, NewSound(0xBAD3)}});
        testhost::PutPtr(list, 4 * n, NewEntry({9.0f, 9, 9, hiddenEffect, 1000.0f}));
        testhost::PutPtr(spell, spell_at::kEffectList, list);
        testhost::PutU32(spell, spell_at::kEffectCount, n);
        for (std::uint32_t offset : {spell_at::kMagickaCost, spell_at::kSpellType, spell_at::kCastType, spell_at::kDelivery,
                                     spell_at::kUnk1C})
            testhost::PutU32(spell, offset, 0x51000000u + offset);
        testhost::PutF32(spell, spell_at::kCastTime, 0.75f);
        testhost::PutF32(spell, spell_at::kChargeTime, 1.25f);
        testhost::PutPtr(spell, spell_at::kPerk, host.NewForm(kPerk, 0x10, 0x0000FE4C));
        spells_.push_back(spell);
        return spell;
    }
    std::uint8_t* NewEntry(const Entry& e) {
        std::uint8_t* entry = host.NewBlock(entry_at::kSize);
        testhost::PutF32(entry, entry_at::kMagnitude, e.magnitude);
        testhost::PutU32(entry, entry_at::kArea, e.area);
        testhost::PutU32(entry, entry_at::kDuration, e.duration);
        testhost::PutPtr(entry, entry_at::kEffect, e.effect);
        testhost::PutF32(entry, entry_at::kCost, e.cost);
        return entry;  // the carried word keeps the canary
    }
    // A magic effect whose sound list holds {key, sound} entries, and one more
    // entry past the count under key 1 that no function may reach.
    std::uint8_t* NewMagicEffect(const std::vector<std::pair<std::uint32_t, const void*>>& sounds) {
        std::uint8_t* effect = host.NewForm(kMagicEffect, effect_at::kSize);
        const auto n = static_cast<std::uint32_t>(sounds.size());
        constexpr std::uint32_t kEntry = effect_at::kSoundEntrySize;
        std::uint8_t* list = host.NewBlock(kEntry * (n + 1));
        for (std::uint32_t i = 0; i < n; ++i) {
            testhost::PutU32(list, kEntry * i, sounds[i].first);
            testhost::PutPtr(list, kEntry * i + 4, sounds[i].second);
        }
        testhost::PutU32(list, kEntry * n, 1);
        testhost::PutPtr(list, kEntry * n + 4, host.NewForm(kSound, testhost::sound_at::kSize, 0xBAD0));
        testhost::PutPtr(effect, effect_at::kSoundList, list);
        testhost::PutU32(effect, effect_at::kSoundCount, n);
        return effect;
    }
    std::uint8_t* NewSound(std::uint32_t formId) { return host.NewForm(kSound, testhost::sound_at::kSize, formId); }

    static std::uint8_t* List(const void* spell) { return static_cast<std::uint8_t*>(testhost::Ptr(spell, spell_at::kEffectList)); }
    static std::uint8_t* EntryAt(const void* spell, std::uint32_t n) {
        return static_cast<std::uint8_t*>(testhost::Ptr(List(spell), 4 * n));
    }

    // Snapshots of every spell made so far (record, effect list, entries
    // including the hidden one) and of the extra records named.
    void Watch(std::vector<std::pair<std::string, const void*>> extra = {}) {
        watched_.clear();
        for (std::size_t s = 0; s < spells_.size(); ++s) {
            const std::string name = "spell " + std::to_string(s);
            const void* spell = spells_[s];
            const std::uint32_t n = testhost::U32(spell, spell_at::kEffectCount);
            watched_.push_back({name, spell, {}});
            watched_.push_back({name + " list", List(spell), {}});
            for (std::uint32_t i = 0; i <= n; ++i) watched_.push_back({name + " entry " + std::to_string(i), EntryAt(spell, i), {}});
        }
        for (auto& [name, record] : extra) watched_.push_back({name, record, {}});
        for (Watched& w : watched_) w.before = host.Snap(w.record);
    }
    Changes Changed() const {
        Changes out;
        for (const Watched& w : watched_) {
            std::vector<long> changed = host.Changed(w.record, w.before);
            if (!changed.empty()) out[w.name] = std::move(changed);
        }
        return out;
    }

    // The host calls that concern form handles and script objects, in order,
    // rendered with the arguments that matter (out addresses left out).
    std::vector<std::string> ObjectCalls() const {
        std::vector<std::string> out;
        for (const testhost::Call& c : host.Calls()) {
            const auto& a = c.args;
            const std::string& r = c.routine;
            if (r == "HandlePolicy::IsHandleOfType" || r == "HandlePolicy::ResolveHandle" || r == "HandlePolicy::MakeHandle")
                out.push_back(Render(r, {a[0], a[1]}));
            else if (r == "HandlePolicy::IsHandleValid" || r == "HandlePolicy::RetainHandle" || r == "HandlePolicy::ReleaseHandle")
                out.push_back(Render(r, {a[0]}));
            else if (r == "HandlePolicy::InvalidHandle" || r == "ScriptRegistry::HandlePolicyOf" || r == "ScriptRegistry::BindPolicyOf")
                out.push_back(Render(r, {}));
            else if (r == "ScriptRegistry::ClassInfoForType")
                out.push_back(Render(r, {a[0]}));
            else if (r == "ScriptRegistry::FindBoundObject")
                out.push_back(Render(r, {a[0]}, c.text));
            else if (r == "ScriptRegistry::CreateObject" || r == "ScriptRegistry::FormTypeOfClass")
                out.push_back(Render(r, {}, c.text));
            else if (r == "BindIdentityToHandle")
                out.push_back(Render(r, {a[2], a[3]}));
        }
        return out;
    }
    static std::string Render(const std::string& routine, std::vector<std::uint64_t> args, const std::string& text = {}) {
        std::string s = routine + "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            char buf[24];
            std::snprintf(buf, sizeof buf, "%s%#llx", i ? ", " : "", static_cast<unsigned long long>(args[i]));
            s += buf;
        }
        if (!text.empty()) s += (args.empty() ? "" : ", ") + text;
        return s + ")";
    }
    // The calls that reading one form argument of the type makes, when all checks pass.
    std::vector<std::string> ArgumentCalls(std::uint32_t formType, const void* form) const {
        const std::uint64_t h = host.HandleOf(form);
        return {Render("HandlePolicy::IsHandleOfType", {formType, h}), Render("HandlePolicy::IsHandleValid", {h}),
                Render("HandlePolicy::ResolveHandle", {formType, h})};
    }

    static std::uint32_t LockWord(const void* identity) { return testhost::U32(identity, testhost::identity_at::kLockWord); }
    static std::uint32_t ClassRefs(const void* classInfo) { return testhost::U32(classInfo, testhost::class_info_at::kRefCount); }

private:
    struct Watched {
        std::string name;
        const void* record;
        testhost::Snapshot before;
    };
    std::vector<std::uint8_t*> spells_;
    std::vector<Watched> watched_;
};

}  // namespace spells
