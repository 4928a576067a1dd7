/*
 * Builds the input records of a MergeSpells call, makes the call and tells which records it
 * touched. A test creates its effects, entries and spells first, then calls SnapAll, then Merge,
 * and last ChangedRecords, which compares the records with the snapshots. The builders all
 * register what they make through Keep, so the creation order fixes the indexes that
 * ChangedRecords answers. The case tables hold inputs and expected results only; the test programs
 * that include them do the building and checking.
 */
#pragma once
// The MergeSpells test fixture: spells, effect entries and magic effects built
// at raw offsets, calls through slot 22, snapshots of every record made; and
// the cases with written-out results that more than one test program runs.

#include <bit>
#include <cstdint>
#include <vector>

#include "testhost/fixture.h"

namespace merge_test {
using namespace testhost;

// The first two are the 32-bit patterns of -4 and -3. Merge returns the payload unsigned, so a
// negative answer is compared in this form.
constexpr std::uint32_t kMinus4 = 0xFFFFFFFCu, kMinus3 = 0xFFFFFFFDu, kUnset = 0xFFFFFFFFu;

// The fields of a magic effect that Effect writes into a record. With the zero defaults the extra
// factor does not apply, because extraFactorGate must be 1 for that; kPass below sets it.
struct MagicEffect {
    std::uint32_t costFlags = 0, extraFactorFlags = 0, plainnessCode = 0, extraFactorCode = 0, extraFactorGate = 0;
};
// The fields of one effect entry. The expected values in the case tables are worked out from the
// defaults for magnitude, duration and cost, so changing one of these invalidates the rows that do
// not override it.
struct Entry {
    float magnitude = 10.0f;
    std::uint32_t area = 0x11, duration = 30;
    const void* effect = nullptr;
    float cost = 5.0f;
    std::uint32_t carried = 0x2222;
};
// The spell fields that Spell writes besides the effect list and its count. Target takes them too,
// so a target's starting values can be set apart from its sources'.
struct SpellProps {
    std::uint32_t type = 0, castingType = 0, delivery = 0;
    float castTime = 1.0f;
    const void* perk = nullptr;
    std::uint32_t flagWord = 0;
};

class MergeSpells : public PluginTest {
protected:
    // Writes just these five fields; the rest of the record keeps the fill it was created with.
    std::uint8_t* Effect(MagicEffect e) {
        std::uint8_t* r = Keep(host.NewForm(form_code::kMagicEffect, effect_at::kSize));
        PutU32(r, effect_at::kCostFlags, e.costFlags);
        PutU32(r, effect_at::kExtraFactorFlags, e.extraFactorFlags);
        PutU32(r, effect_at::kPlainnessCode, e.plainnessCode);
        PutU32(r, effect_at::kExtraFactorCode, e.extraFactorCode);
        PutU32(r, effect_at::kExtraFactorGate, e.extraFactorGate);
        return r;
    }
    // Stores the effect pointer as given, so the effect record must be made before the entry. A
    // null effect is written out as null and does not stay canary.
    std::uint8_t* NewEntry(Entry e) {
        std::uint8_t* r = Keep(host.NewBlock(entry_at::kSize));
        PutF32(r, entry_at::kMagnitude, e.magnitude);
        PutU32(r, entry_at::kArea, e.area);
        PutU32(r, entry_at::kDuration, e.duration);
        PutPtr(r, entry_at::kEffect, e.effect);
        PutF32(r, entry_at::kCost, e.cost);
        PutU32(r, entry_at::kCarried, e.carried);
        return r;
    }
    // A spell whose effect list holds the given entries; fields not named stay canary.
    std::uint8_t* Spell(const std::vector<std::uint8_t*>& entries, SpellProps p = {}) {
        std::uint8_t* s = Keep(host.NewForm(form_code::kSpell, spell_at::kSize));
        // One pointer of 4 bytes per entry plus a spare word. Three entries take 16 bytes:
        // pointers at 0, 4 and 8, and an untouched word at 12, where a write past the end shows as
        // a change of the list record. An empty spell still gets a real block.
        std::uint8_t* list = Keep(host.NewBlock(4 * static_cast<std::uint32_t>(entries.size() + 1)));
        for (std::size_t i = 0; i < entries.size(); ++i) PutPtr(list, static_cast<std::uint32_t>(4 * i), entries[i]);
        PutPtr(s, spell_at::kEffectList, list);
        // Counts the entries only, without the spare word.
        PutU32(s, spell_at::kEffectCount, static_cast<std::uint32_t>(entries.size()));
        PutU32(s, spell_at::kMergeFlag, p.flagWord);
        PutU32(s, spell_at::kSpellType, p.type);
        PutF32(s, spell_at::kCastTime, p.castTime);
        PutU32(s, spell_at::kCastType, p.castingType);
        PutU32(s, spell_at::kDelivery, p.delivery);
        PutPtr(s, spell_at::kPerk, p.perk);
        return s;
    }
    // A target of n canary entries.
    std::uint8_t* Target(std::size_t n, SpellProps p = {}) {
        // The entries bypass NewEntry, so even their effect pointers are canary and a field the
        // merge left alone can be told from one it wrote. Records are kept in the order entries,
        // spell, list: in a fresh test Target(1) gives them indexes 0, 1 and 2.
        std::vector<std::uint8_t*> entries;
        for (std::size_t i = 0; i < n; ++i) entries.push_back(Keep(host.NewBlock(entry_at::kSize)));
        return Spell(entries, p);
    }
    // Reads the list pointer from the spell at the time of the call. The index is not checked
    // against the count, so i must be below it.
    static std::uint8_t* EntryOf(const std::uint8_t* spell, std::uint32_t i) {
        return static_cast<std::uint8_t*>(Ptr(Ptr(spell, spell_at::kEffectList), 4 * i));
    }

    // Takes ready-made cells, so a test can pass arguments that the vector overload below cannot
    // express. The type check is non-fatal, and the payload is returned even when it fails.
    std::uint32_t Merge(ScriptValue target, ScriptValue sources, ScriptValue m, ScriptValue d, ScriptValue c,
                        float extra) {
        ScriptValue r = Call("MergeSpells", {target, sources, m, d, c, Float(extra)});
        EXPECT_EQ(r.type, 3u) << "MergeSpells answers an Int";
        return r.payload;
    }
    // Wraps plain vectors in host arrays and forwards them. The lengths are passed on as they are,
    // so arrays of unequal length can be tested. These arrays do not go through Keep and are not
    // among the records compared.
    std::uint32_t Merge(const void* target, const std::vector<const void*>& sources, const std::vector<float>& m,
                        const std::vector<float>& d, const std::vector<float>& c, float extra) {
        return Merge(Obj(target), host.SpellArrayCell(sources), host.FloatArrayCell(m), host.FloatArrayCell(d),
                     host.FloatArrayCell(c), extra);
    }

    // Returns its argument so that it can wrap the creating call. A record made without it is
    // invisible to SnapAll and ChangedRecords.
    std::uint8_t* Keep(std::uint8_t* record) {
        records_.push_back(record);
        return record;
    }
    // Replaces earlier snapshots, so changes are counted from the latest call. Snapshot i belongs
    // to records_[i].
    void SnapAll() {
        snaps_.clear();
        for (const void* r : records_) snaps_.push_back(host.Snap(r));
    }
    // Records (by creation index) whose bytes differ from SnapAll's.
    std::vector<std::size_t> ChangedRecords() const {
        std::vector<std::size_t> out;
        // Bounded by the snapshots, not the records: a record made after SnapAll has nothing to be
        // compared with and is passed over. Without any SnapAll the answer is empty.
        for (std::size_t i = 0; i < snaps_.size(); ++i)
            if (!host.Changed(records_[i], snaps_[i]).empty()) out.push_back(i);
        return out;
    }

    std::vector<const void*> records_;
    std::vector<Snapshot> snaps_;
};

// The worked examples: one source with one effect (magnitude 10, duration
// 30, cost 5), factors 2, 1.5 and 1, a target of one entry.
struct WorkedCase {
    const char* name;
    MagicEffect effect;
    float extra;
    float magnitude;
    // For the first case P(2) * P(1.5) * 5 = 16.74. The extra factor 2 doubles that to 33.48; with
    // magnitude outside the cost, P(1.5) * 5 = 7.81 remains and the extra factor touches neither
    // cost nor magnitude.
    double cost;
    // The cost plus 0.5, truncated: 16.74 gives 17 and 33.48 gives 33.
    std::uint32_t magicka;
};
inline const WorkedCase kWorkedCases[] = {
    {"extra factor 1", {.extraFactorGate = 0}, 1.0f, 20.0f, 16.741849899291992, 17},
    {"extra factor 2 on a passing effect", {.extraFactorGate = 1}, 2.0f, 40.0f, 33.483699798583984, 33},
    {"extra factor 2, magnitude outside cost", {.costFlags = effect_at::kMagnitudeOutsideCost, .extraFactorGate = 1}, 2.0f, 20.0f, 7.8103485107421875, 8},
};

// One effect per case; the expected values are the rules worked out by hand
// with the exact power P (1.5620696544647217 for 1.5, 2.1435470581054688 for
// 2, 3.348369598388672 for 3, 0.46651649475097656 for 0.5). kNaN: the cost
// is not a number.
inline constexpr double kNaN = -1e300;
// Inputs up to extra, expected results from the second magnitude on. The rows are filled by
// position, so a field moved or inserted here shifts the values in each of them.
struct OneEffectCase {
    const char* name;
    Entry source;  // defaults: magnitude 10, duration 30, cost 5
    MagicEffect effect;
    // Asks for an entry whose effect pointer is null; the effect member of the case is then of no
    // use.
    bool nullEffect;
    float m, d, c, extra;
    float magnitude;
    std::uint32_t duration;
    // A NaN compares unequal even to itself, so the table marks it with kNaN, a number far outside
    // the range of float that no finite float cost can equal.
    double cost;
    std::uint32_t magicka;
};
inline const MagicEffect kPass{.extraFactorGate = 1};
// The first row in full: magnitude 10 * 3 = 30, duration 30 * 0.5 = 15, cost 0.4665 * (3.3484 * 5)
// * 1.25 = 9.763, and 9.763 + 0.5 truncates to 10. At zero magnitude both the magnitude's power
// and the extra factor drop out of the cost. In the flag 2 rows, codes 0, 4, 5 and 34 let the
// extra factor through, while the neighbours 3, 33 and 35 do not.
inline const OneEffectCase kOneEffectCases[] = {
    // P(0.5) * (P(3) * 5) * 1.25
    {"per the factors", {}, kPass, false, 3.0f, 0.5f, 1.25f, 1.0f, 30.0f, 15, 9.762935638427734, 10},
    // P(2) * 5, the magnitude factor left out
    {"magnitude outside cost", {}, {.costFlags = effect_at::kMagnitudeOutsideCost, .extraFactorGate = 1}, false, 3, 2, 1, 1, 30.0f, 60, 10.717735290527344, 11},
    // P(3) * 5 * 2
    {"duration outside cost", {}, {.costFlags = effect_at::kDurationOutsideCost, .extraFactorGate = 1}, false, 3, 2, 1, 2, 60.0f, 60, 33.48369598388672, 33},
    {"both outside cost", {}, {.costFlags = effect_at::kMagnitudeOutsideCost | effect_at::kDurationOutsideCost, .extraFactorGate = 1}, false, 3, 2, 1.5f, 2, 30.0f, 60, 7.5, 8},
    // P(2) * (P(3) * 5) * 2
    {"other flag bits ignored", {}, {.costFlags = ~(effect_at::kMagnitudeOutsideCost | effect_at::kDurationOutsideCost), .extraFactorGate = 1}, false, 3, 2, 1, 2, 60.0f, 60, 71.77388000488281, 72},
    {"zero magnitude", {.magnitude = 0.0f}, kPass, false, 3, 2, 1, 2, 0.0f, 60, 10.717735290527344, 11},
    {"zero magnitude factor", {}, kPass, false, 0, 2, 1, 2, 0.0f, 60, 10.717735290527344, 11},
    // P(3) * 5
    {"zero duration stays zero", {.duration = 0}, kPass, false, 3, 7, 1, 1, 30.0f, 0, 16.74184799194336, 17},
    // 7 * 1.5 = 10.5 truncates to 10; P(1.5) * 5
    {"duration truncated", {.duration = 7}, kPass, false, 1, 1.5f, 1, 1, 10.0f, 10, 7.8103485107421875, 8},
    {"duration factor below one gives zero", {.duration = 3}, kPass, false, 1, 0.25f, 1, 1, 10.0f, 0, 5.0, 5},
    // -2.6 + 0.5 truncates to -2
    {"negative cost rounds toward zero", {.cost = -2.6f}, kPass, false, 1, 1, 1, 1, 10.0f, 30, -2.5999999046325684,
     0xFFFFFFFEu},
    {"negative magnitude factor gives NaN cost", {}, kPass, false, -2, 1.5f, 1, 1, -20.0f, 45, kNaN, 0},
    // 30 * -1.5 = -45, kept as its 32-bit pattern
    {"negative duration factor", {}, kPass, false, 2, -1.5f, 1, 1, 20.0f, 0xFFFFFFD3u, kNaN, 0},
    // 715827883 * -3 = -2^31 - 1, one below the 32-bit range: the low word of
    // the 64-bit integer, not the 32-bit conversion's 0x80000000
    {"duration one below the 32-bit range", {.duration = 715827883}, kPass, false, 1, -3.0f, 1, 1, 10.0f, 0x7FFFFFFFu, kNaN, 0},
    {"half cost rounds up", {.cost = 2.5f}, kPass, false, 1, 1, 1, 1, 10.0f, 30, 2.5, 3},
    {"extra factor skipped at zero magnitude", {.magnitude = 0.0f}, kPass, false, 1, 1, 1, 3, 0.0f, 30, 5.0, 5},
    // the order of AppliesExtraFactor's tests
    {"code 88 not 1", {}, {.extraFactorGate = 0}, false, 1, 1, 1, 2, 10.0f, 30, 5.0, 5},
    {"code 88 before flag 2", {}, {.extraFactorFlags = 0x2, .extraFactorCode = 4, .extraFactorGate = 2}, false, 1, 1, 1, 2, 10.0f, 30, 5.0, 5},
    {"flag 2 clear, code 78 ignored", {}, {.extraFactorFlags = ~0x2u, .extraFactorCode = 3, .extraFactorGate = 1}, false, 1, 1, 1, 2, 20.0f, 30,
     10.0, 10},
    {"flag 2, code 78 = 0", {}, {.extraFactorFlags = 0x2, .extraFactorCode = 0, .extraFactorGate = 1}, false, 1, 1, 1, 2, 20.0f, 30, 10.0, 10},
    {"flag 2, code 78 = 4", {}, {.extraFactorFlags = 0x2, .extraFactorCode = 4, .extraFactorGate = 1}, false, 1, 1, 1, 2, 20.0f, 30, 10.0, 10},
    {"flag 2, code 78 = 5", {}, {.extraFactorFlags = 0x2, .extraFactorCode = 5, .extraFactorGate = 1}, false, 1, 1, 1, 2, 20.0f, 30, 10.0, 10},
    {"flag 2, code 78 = 34", {}, {.extraFactorFlags = 0x2, .extraFactorCode = 34, .extraFactorGate = 1}, false, 1, 1, 1, 2, 20.0f, 30, 10.0, 10},
    {"flag 2, code 78 = 3", {}, {.extraFactorFlags = 0x2, .extraFactorCode = 3, .extraFactorGate = 1}, false, 1, 1, 1, 2, 10.0f, 30, 5.0, 5},
    {"flag 2, code 78 = 33", {}, {.extraFactorFlags = 0x2, .extraFactorCode = 33, .extraFactorGate = 1}, false, 1, 1, 1, 2, 10.0f, 30, 5.0, 5},
    {"flag 2, code 78 = 35", {}, {.extraFactorFlags = 0x2, .extraFactorCode = 35, .extraFactorGate = 1}, false, 1, 1, 1, 2, 10.0f, 30, 5.0, 5},
    // P(0.5) * (P(3) * 5) * 2
    {"no magic effect", {}, {}, true, 3, 0.5f, 1, 2, 60.0f, 15, 15.620696067810059, 16},
};

}  // namespace merge_test
