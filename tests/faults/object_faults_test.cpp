// Calls while the registry fails: no script class for a form type, no bound
// object found, no new object made. A form result then stays None, and every
// count and reference the call took is given back.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testhost/fixture.h"

namespace {

using testhost::Word;
using testhost::form_code::kArmor;
using testhost::form_code::kMagicEffect;
using testhost::form_code::kSpell;

// Table-driven tests of two plugin calls, GetArmorTemplate and MergeSpells, made while the host
// answers from a fault plan. Each row builds its forms and argument cells on a working host,
// installs its fault, makes one call and puts an empty plan back before anything is checked. The
// checks then compare the result cell, identity counts, handle references and class references
// with the values that row must leave. The loops do not tear down the forms of earlier rows, so
// totals that grow are measured against the current state, not against fixed numbers.
constexpr std::uint32_t kRefused = 0xFFFFFFFC;  // -4

class ObjectFaults : public testhost::PluginTest {
protected:
    // Every class info is held once by the registry and once per live identity
    // of its class; here only armors get identities.
    void ExpectClassReferencesBalanced() {
        // These classes get no identity in the armor test, so 1 is the registry's own reference; a
        // class reference the call failed to give back would show as 2.
        for (const char* name : {"Form", "Spell", "Light", "Weather", "LeveledItem", "Enchantment", "Sound",
                                 "SoundDescriptor", "MagicEffect", "Perk"})
            EXPECT_EQ(host.ClassByName(name)->refCount, 1u) << name;
        // LiveIdentities counts identities of every class, so this sum holds only while all of
        // them belong to armors. With three live armor identities the count must be 4.
        EXPECT_EQ(host.ClassInfo(kArmor)->refCount, 1u + host.LiveIdentities()) << "Armor";
    }
};

TEST_F(ObjectFaults, ArmorTemplateResultUnderRegistryFaults) {
    const struct {
        const char* name;
        bool templateHasObject;  // bound to a script object before the call
        // A plain function pointer: the lambdas capture nothing and can change only the plan they
        // are handed.
        void (*fault)(testhost::FaultPlan&);
        bool wantObject;
    } cases[] = {
        {"object exists", true, [](testhost::FaultPlan&) {}, true},
        {"object made", false, [](testhost::FaultPlan&) {}, true},
        {"lookup fails, object made", false, [](testhost::FaultPlan& f) { f.findBoundObjectFails = true; }, true},
        {"creation refused", false, [](testhost::FaultPlan& f) { f.createObjectFails = true; }, false},
        {"creation gives no object", false, [](testhost::FaultPlan& f) { f.createObjectGivesNull = true; }, false},
        {"heap refuses the new object", false, [](testhost::FaultPlan& f) { f.heapRefuseAfter = 0; }, false},
        {"lookup and creation fail", true,
         [](testhost::FaultPlan& f) {
             // The template is already bound here, but the lookup hides that, so the call goes on
             // to creation and fails there as well. The old binding must come through unchanged.
             f.findBoundObjectFails = true;
             f.createObjectFails = true;
         },
         false},
        {"lookup fails, creation gives no object", true,
         [](testhost::FaultPlan& f) {
             f.findBoundObjectFails = true;
             f.createObjectGivesNull = true;
         },
         false},
        {"no Armor class", true, [](testhost::FaultPlan& f) { f.classInfoMissing = {kArmor}; }, false},
        {"no Armor class, no object yet", false, [](testhost::FaultPlan& f) { f.classInfoMissing = {kArmor}; }, false},
        {"class lookup fails", true, [](testhost::FaultPlan& f) { f.classInfoForTypeFails = true; }, false},
        {"class lookup fails, no object yet", false, [](testhost::FaultPlan& f) { f.classInfoForTypeFails = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t* armor = host.NewForm(kArmor, testhost::armor_at::kSize);
        std::uint8_t* templateArmor = host.NewForm(kArmor, testhost::armor_at::kSize);
        testhost::PutPtr(armor, testhost::armor_at::kTemplate, templateArmor);
        // Bound before the baselines below are read, so this identity is never counted as one the
        // call made.
        ScriptObjectIdentity* existing = c.templateHasObject ? host.IdentityFor(templateArmor) : nullptr;
        const ObjectHandle handle = host.HandleOf(templateArmor);
        // The argument cell gives the armor its own identity, so it too has to exist before the
        // baselines.
        ScriptValue arg = Obj(armor);
        const std::size_t identities = host.LiveIdentities();
        const std::size_t blocks = host.LiveBlocks();

        // The result cell holds an Int before the call: a None result replaces it too.
        c.fault(host.Faults());
        const testhost::Host::DispatchResult r = host.Dispatch(Fn("GetArmorTemplate"), {arg}, Int(7));
        // Faults end here, so the checks and the next row's setup run on a working host.
        host.Faults() = testhost::FaultPlan{};
        EXPECT_TRUE(r.answered);
        ScriptValue result = r.result;

        ScriptObjectIdentity* bound = host.BoundIdentity(templateArmor);
        // One new identity is due only when an object is wanted and none was bound: 1 for "object
        // made", 0 for "object exists" and 0 for "creation refused".
        const std::size_t made = c.wantObject && !existing ? 1 : 0;
        if (c.wantObject) {
            // Stops the test here, because the checks below read counts through this pointer.
            ASSERT_NE(bound, nullptr);
            if (existing) {
                EXPECT_EQ(bound, existing);
            }
            EXPECT_EQ(result.type, Word(host.ClassInfo(kArmor)));
            EXPECT_EQ(result.payload, Word(bound));
            EXPECT_EQ(host.CountOf(bound), 2u) << "the binding's count and the result cell's";
            // The handle reference lasts while the count is above the binding's 1; releasing the
            // cell takes the count from 2 to 1, and the check after the branches then expects 0.
            EXPECT_EQ(host.HandleRefs(handle), 1);
            host.ReleaseCell(&result);
            EXPECT_EQ(host.CountOf(bound), 1u);
        } else {
            EXPECT_EQ(result.type, script_type::kNone);
            EXPECT_EQ(result.payload, 0u);
            // On failure the binding is as before: still null if there was none, the same identity
            // if there was one.
            EXPECT_EQ(bound, existing);
            if (existing) {
                EXPECT_EQ(host.CountOf(existing), 1u);
            }
        }
        EXPECT_EQ(host.HandleRefs(handle), 0);
        EXPECT_EQ(host.CountOf(host.BoundIdentity(armor)), 1u) << "the argument's count";
        EXPECT_EQ(host.LiveIdentities(), identities + made);
        // An identity takes one heap block, so blocks grow by the same number as identities; a
        // half-made object left behind would show here.
        EXPECT_EQ(host.LiveBlocks(), blocks + made);
        ExpectClassReferencesBalanced();
        EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    }
}

// A spell array is recognised by the Spell class's array type; without that
// class the sources read as absent and the merge is refused untouched.
TEST_F(ObjectFaults, MergeWithoutSpellClassIsRefused) {
    const struct {
        const char* name;
        void (*fault)(testhost::FaultPlan&);
        std::uint32_t want;
    } cases[] = {
        {"Spell class known", [](testhost::FaultPlan&) {}, 1},
        {"no Spell class", [](testhost::FaultPlan& f) { f.classInfoMissing = {kSpell}; }, kRefused},
        {"class lookup fails", [](testhost::FaultPlan& f) { f.classInfoForTypeFails = true; }, kRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        namespace effect_at = testhost::effect_at;
        namespace entry_at = testhost::entry_at;
        std::uint8_t* effect = host.NewForm(kMagicEffect, effect_at::kSize);
        // Cleared explicitly so that the merge does not depend on what a new form holds in these
        // fields.
        for (std::uint32_t offset : {effect_at::kCostFlags, effect_at::kExtraFactorFlags, effect_at::kPlainnessCode,
                                     effect_at::kExtraFactorCode, effect_at::kExtraFactorGate})
            testhost::PutU32(effect, offset, 0);
        std::uint8_t* sourceEntry = host.NewBlock(entry_at::kSize);
        testhost::PutF32(sourceEntry, entry_at::kMagnitude, 10.0f);
        testhost::PutU32(sourceEntry, entry_at::kArea, 2);
        testhost::PutU32(sourceEntry, entry_at::kDuration, 30);
        testhost::PutPtr(sourceEntry, entry_at::kEffect, effect);
        testhost::PutF32(sourceEntry, entry_at::kCost, 5.0f);
        std::uint8_t* targetEntry = host.NewBlock(entry_at::kSize);
        auto spellWith = [&](std::uint8_t* entry) {
            std::uint8_t* spell = host.NewForm(kSpell, testhost::spell_at::kSize);
            // Room for a single 32-bit entry pointer, matching the effect count of 1 set below.
            std::uint8_t* list = host.NewBlock(4);
            testhost::PutPtr(list, 0, entry);
            testhost::PutPtr(spell, testhost::spell_at::kEffectList, list);
            testhost::PutU32(spell, testhost::spell_at::kEffectCount, 1);
            return spell;
        };
        std::uint8_t* source = spellWith(sourceEntry);
        std::uint8_t* target = spellWith(targetEntry);
        // The entry is a separate block reached through the list, so a snapshot of the spell alone
        // would miss writes to it.
        const testhost::Snapshot targetBefore = host.Snap(target), entryBefore = host.Snap(targetEntry);
        // One source spell, so each float array carries one element.
        std::vector<ScriptValue> args{Obj(target), host.SpellArrayCell({source}), host.FloatArrayCell({2.0f}),
                                      host.FloatArrayCell({1.5f}), host.FloatArrayCell({1.0f}), Float(1.0f)};

        // Installed only after the cells are built, so the fault meets the call and not the setup.
        c.fault(host.Faults());
        const ScriptValue result = Call("MergeSpells", args);
        host.Faults() = testhost::FaultPlan{};

        // A refusal is also an Int, so only the payload tells it from success.
        EXPECT_EQ(result.type, script_type::kInt);
        EXPECT_EQ(result.payload, c.want);
        if (c.want == kRefused) {
            EXPECT_EQ(host.Changed(target, targetBefore), std::vector<long>{});
            EXPECT_EQ(host.Changed(targetEntry, entryBefore), std::vector<long>{});
        } else {
            // The target entry was never given an effect, so finding the source's pointer there
            // shows the merge really wrote.
            EXPECT_EQ(testhost::Ptr(targetEntry, testhost::entry_at::kEffect), effect);
        }
        // Only spells have identities in this test; the magic effect is reached by pointer and
        // never passed as an argument.
        EXPECT_EQ(host.ClassInfo(kSpell)->refCount, 1u + host.LiveIdentities()) << "the registry's and the spells' objects'";
        // The spell array and the three float arrays must be gone after a refusal as well as after
        // a merge.
        EXPECT_EQ(host.LiveArrays(), 0u);
    }
}

}  // namespace
