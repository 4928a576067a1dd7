// Forms crossing the script boundary: form arguments that are not a usable form
// of the parameter's type, form results through GetArmorTemplate (an existing
// script object reused, a new one created and bound, and the failures), and the
// wait while the host holds an identity's lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/spells/spells.h"

namespace spells {
namespace {

using sim::Word;

// Adds armors to the spell fixture, because GetArmorTemplate is the function through which these
// tests see a form come back as a script object. An armor from NewArmor points to its template by
// a raw form address, so a test can choose whether the template has a script object yet.
class FormTest : public SpellTest {
protected:
    // An armor whose template field holds the template, or null.
    std::uint8_t* NewArmor(const void* templateArmor, std::uint32_t formId = 0x00012E46) {
        std::uint8_t* armor = host.NewForm(kArmor, sim::armor_at::kSize, formId);
        // The field is written for a null template too, so an armor without one has a plain 0
        // there.
        sim::PutPtr(armor, sim::armor_at::kTemplate, templateArmor);
        return armor;
    }
    ScriptClassInfo* ArmorClass() { return host.ClassInfo(kArmor); }
    // The result cell keeps its count after the call and belongs to the test, which must give it
    // back with ReleaseCell.
    ScriptValue Result(const char* name, std::vector<ScriptValue> args) { return CallKeeping(name, std::move(args)); }
};

TEST_F(FormTest, ArgumentsThatAreNoUsableSpellReachTheFunctionAsNone) {
    std::uint8_t* spell = NewSpell({{}});
    std::uint8_t* stale = NewSpell({{}});
    std::uint8_t* light = host.NewForm(kLight, 0x80);
    ScriptObjectIdentity* spellId = host.IdentityFor(spell);
    ScriptObjectIdentity* staleId = host.IdentityFor(stale);
    ScriptObjectIdentity* lightId = host.IdentityFor(light);
    // The identity is bound while the spell is still valid, and the spell is invalidated
    // afterwards. The cell thus names a real identity whose handle no longer passes the validity
    // check.
    host.Invalidate(stale);
    const std::uint64_t lh = host.HandleOf(light), sh = host.HandleOf(stale);

    struct Case {
        const char* name;
        // A function rather than a cell, because the host releases the arguments of a call and
        // each case makes two calls.
        std::function<ScriptValue()> cell;
        // The handle checks expected while the getter reads its argument. The type is asked first,
        // so a light stops there, and a deleted spell passes it and fails on validity. Cells that
        // yield no identity to check make no such call.
        std::vector<std::string> policyCalls;
    };
    const Case cases[] = {
        {"None", [] { return None(); }, {}},
        {"a light", [&] { return Obj(light); }, {Render("HandlePolicy::IsHandleOfType", {kSpell, lh})}},
        {"a deleted spell", [&] { return Obj(stale); },
         {Render("HandlePolicy::IsHandleOfType", {kSpell, sh}), Render("HandlePolicy::IsHandleValid", {sh})}},
        {"an object cell without identity", [&] { return host.IdentityCell(nullptr, host.ClassInfo(kSpell)); }, {}},
        {"an Int holding the spell's identity", [&] { return Int(Word(spellId)); }, {}},
        {"a String", [&] { return Str("Spell"); }, {}},
        {"a spell array", [&] { return host.SpellArrayCell({spell}); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The light is watched as well, since a setter that took it for a spell would write into
        // it.
        Watch({{"light", light}});
        host.ClearCalls();
        EXPECT_EQ(IntResult("GetSpellType", {c.cell()}), 0u);
        // The log is read before the setter runs, because the setter checks its own argument and
        // would add to it.
        EXPECT_EQ(ObjectCalls(), c.policyCalls);
        Set("SetSpellType", {c.cell(), Int(0x12345678)});
        EXPECT_EQ(Changed(), Changes{});
        // Only the binding's count is left, the lock bit clear, no handle reference taken.
        for (ScriptObjectIdentity* id : {spellId, staleId, lightId}) EXPECT_EQ(LockWord(id), 1u);
        // A refused argument must leave no handle reference behind on any of the three forms.
        for (const void* form : {spell, stale, light}) EXPECT_EQ(host.HandleRefs(host.HandleOf(form)), 0);
    }
    // The same spell as a proper argument is read, with the checks in order.
    host.ClearCalls();
    EXPECT_EQ(IntResult("GetSpellType", {Obj(spell)}), sim::U32(spell, spell_at::kSpellType));
    EXPECT_EQ(ObjectCalls(), ArgumentCalls(kSpell, spell));
    EXPECT_EQ(LockWord(spellId), 1u);
}

TEST_F(FormTest, ArmorTemplateIsNoneWithoutArmorOrTemplate) {
    std::uint8_t* bare = NewArmor(nullptr);
    const struct {
        const char* name;
        ScriptValue cell;
    } cases[] = {{"None", None()}, {"an armor without template", Obj(bare)}, {"a light", Obj(host.NewForm(kLight, 0x80))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted after the argument cells were made, so an identity that appears later can only
        // come from the call.
        const std::size_t identities = host.LiveIdentities();
        // The result cell starts as the Int 7, so None has to be written by the function and can't
        // be left over.
        const ScriptValue r = Call("GetArmorTemplate", {c.cell}, Int(7));
        EXPECT_EQ(r.type, script_type::kNone);
        EXPECT_EQ(r.payload, 0u);
        // With no template form there is nothing to look up, so the function must stop before it
        // searches for an object or creates one.
        EXPECT_EQ(host.CountCalls("ScriptRegistry::FindBoundObject"), 0u);
        EXPECT_EQ(host.CountCalls("ScriptRegistry::CreateObject"), 0u);
        EXPECT_EQ(host.LiveIdentities(), identities);
    }
}

TEST_F(FormTest, ArmorTemplateWithAnObjectReusesIt) {
    std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
    std::uint8_t* armor = NewArmor(templ);
    // Asking for the identity binds an object to the template before the call, which is what the
    // function should find.
    ScriptObjectIdentity* existing = host.IdentityFor(templ);
    const std::uint64_t th = host.HandleOf(templ);
    // The argument cell is made before the counts are taken, so its own references are part of the
    // starting values.
    const ScriptValue arg = Obj(armor);
    const std::uint32_t count = host.CountOf(existing);
    const std::uint32_t classRefs = ClassRefs(ArmorClass());
    const std::size_t identities = host.LiveIdentities();
    host.ClearCalls();

    ScriptValue r = Result("GetArmorTemplate", {arg});
    EXPECT_EQ(r.type, Word(ArmorClass()));
    EXPECT_EQ(r.payload, Word(existing));
    EXPECT_EQ(host.CountOf(existing), count + 1);  // the result cell's
    EXPECT_EQ(LockWord(existing), count + 1);
    EXPECT_EQ(host.HandleRefs(th), 1);  // a count above 1 holds one handle reference
    // The result cell names the class in its type word but holds no reference to it, so the one
    // the lookup took must have been given back.
    EXPECT_EQ(ClassRefs(ArmorClass()), classRefs);
    EXPECT_EQ(host.LiveIdentities(), identities);
    // After the argument checks come the class, the handle of the template and the search for a
    // bound object. The list ends there: finding one means no creation and no binding.
    std::vector<std::string> want = ArgumentCalls(kArmor, armor);
    for (std::string s : {Render("ScriptRegistry::ClassInfoForType", {kArmor}), Render("ScriptRegistry::HandlePolicyOf", {}),
                          Render("HandlePolicy::MakeHandle", {kArmor, Word(templ)}),
                          Render("ScriptRegistry::FindBoundObject", {th}, "Armor")})
        want.push_back(s);
    EXPECT_EQ(ObjectCalls(), want);

    // Giving back the result takes the count from 2 to 1, which also returns the handle reference.
    host.ReleaseCell(&r);
    EXPECT_EQ(host.CountOf(existing), count);
    EXPECT_EQ(host.HandleRefs(th), 0);
}

TEST_F(FormTest, ArmorTemplateWithoutObjectCreatesAndBindsOne) {
    std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
    std::uint8_t* armor = NewArmor(templ);
    const std::uint64_t th = host.HandleOf(templ);
    const ScriptValue arg = Obj(armor);
    const std::uint32_t classRefs = ClassRefs(ArmorClass());
    const std::size_t identities = host.LiveIdentities();
    const std::size_t blocks = host.LiveBlocks();
    host.ClearCalls();

    ScriptValue r = Result("GetArmorTemplate", {arg});
    // BoundIdentity looks without creating, so an object found here was bound by the call itself.
    ScriptObjectIdentity* made = host.BoundIdentity(templ);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(r.type, Word(ArmorClass()));
    EXPECT_EQ(r.payload, Word(made));
    EXPECT_EQ(host.CountOf(made), 2u);  // the binding's and the result cell's; the creation's was given back
    EXPECT_EQ(LockWord(made), 2u);
    EXPECT_EQ(host.HandleRefs(th), 1);
    EXPECT_EQ(host.LiveIdentities(), identities + 1);
    // The new object is the one heap block that remains; working memory used during the call must
    // be gone.
    EXPECT_EQ(host.LiveBlocks(), blocks + 1);
    EXPECT_EQ(ClassRefs(ArmorClass()), classRefs + 1);  // the new object's own
    // When the search finds nothing, an object is created and the form type of its class is asked.
    // The handle is then made a second time and checked against that type before the binding,
    // which comes last.
    std::vector<std::string> want = ArgumentCalls(kArmor, armor);
    for (std::string s : {Render("ScriptRegistry::ClassInfoForType", {kArmor}), Render("ScriptRegistry::HandlePolicyOf", {}),
                          Render("HandlePolicy::MakeHandle", {kArmor, Word(templ)}),
                          Render("ScriptRegistry::FindBoundObject", {th}, "Armor"),
                          Render("ScriptRegistry::CreateObject", {}, "Armor"),
                          Render("ScriptRegistry::FormTypeOfClass", {}, "Armor"),
                          Render("HandlePolicy::MakeHandle", {kArmor, Word(templ)}),
                          Render("HandlePolicy::IsHandleOfType", {kArmor, th}), Render("ScriptRegistry::BindPolicyOf", {}),
                          Render("BindIdentityToHandle", {Word(made), th})})
        want.push_back(s);
    EXPECT_EQ(ObjectCalls(), want);

    // A second call finds the object now bound.
    host.ClearCalls();
    ScriptValue again = Result("GetArmorTemplate", {Obj(armor)});
    EXPECT_EQ(again.payload, Word(made));
    // The binding and the two result cells hold one count each.
    EXPECT_EQ(host.CountOf(made), 3u);
    EXPECT_EQ(host.CountCalls("ScriptRegistry::CreateObject"), 0u);
    host.ReleaseCell(&again);

    host.ReleaseCell(&r);
    // The two releases bring the count from 3 to 1. The second passes from 2 to 1 and gives up the
    // handle reference.
    EXPECT_EQ(host.CountOf(made), 1u);
    EXPECT_EQ(host.HandleRefs(th), 0);
    // The binding's count is the last, so unbinding ends the object and returns its class
    // reference, which brings both totals back to where they began.
    host.Unbind(made);
    EXPECT_EQ(host.LiveIdentities(), identities);
    EXPECT_EQ(ClassRefs(ArmorClass()), classRefs);
}

TEST_F(FormTest, ArmorTemplateThatCannotBecomeAnObjectIsNone) {
    const struct {
        const char* name;
        std::function<void(sim::FaultPlan&)> fault;
    } cases[] = {
        {"no class for armors", [](sim::FaultPlan& f) { f.classInfoMissing = {kArmor}; }},
        {"class lookup fails", [](sim::FaultPlan& f) { f.classInfoForTypeFails = true; }},
        {"creation fails", [](sim::FaultPlan& f) { f.createObjectFails = true; }},
        {"creation gives no object", [](sim::FaultPlan& f) { f.createObjectGivesNull = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own template, so an object bound in one case can't be found in the
        // next.
        std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
        // The cell is made before the fault is set, so the fault strikes the making of the result
        // and not that of the argument.
        const ScriptValue arg = Obj(NewArmor(templ));
        const std::size_t identities = host.LiveIdentities();
        const std::size_t blocks = host.LiveBlocks();
        const std::uint32_t classRefs = ClassRefs(ArmorClass());
        c.fault(host.Faults());
        const ScriptValue r = Call("GetArmorTemplate", {arg}, Int(7));
        // The faults are lifted before the checks, which themselves use the class lookup.
        host.Faults() = {};
        EXPECT_EQ(r.type, script_type::kNone);
        EXPECT_EQ(r.payload, 0u);
        EXPECT_EQ(host.BoundIdentity(templ), nullptr);
        EXPECT_EQ(host.LiveIdentities(), identities);
        // A creation that fails halfway must free what it took and drop its class reference, or
        // the starting numbers would not come back.
        EXPECT_EQ(host.LiveBlocks(), blocks);
        EXPECT_EQ(ClassRefs(ArmorClass()), classRefs);
        EXPECT_EQ(host.HandleRefs(host.HandleOf(templ)), 0);
    }
}

// The waits of one call while the host holds the lock of the argument's identity.
sim::LockedWait& wait = sim::lockedWait;
using sim::ObserveWait;

TEST_F(FormTest, ReadingALockedIdentityYieldsThenSleepsUntilUnlocked) {
    std::uint8_t* spell = NewSpell({{}});
    // The argument is made before the host takes the lock, because making it touches the same
    // identity.
    const ScriptValue arg = Obj(spell);
    ScriptObjectIdentity* id = host.BoundIdentity(spell);
    wait = {id, host.LockIdentityAsHost(id), 10004, {}};
    // Should the call not wait for the lock, the host's release of the
    // argument would wait forever; the lock is then dropped after a while.
    std::atomic<bool> returned{false}, rescued{false};
    // The lock's saved word is copied into the thread, so the watchdog never reads the shared wait
    // record while the call is changing it.
    std::thread watchdog([&, saved = wait.saved] {
        // 500 rounds of 10 ms give the call about 5 seconds before the watchdog steps in.
        for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The lock bit is looked at again, so a lock that was already let go is not released a
        // second time.
        if (!returned && (LockWord(id) & sim::identity_at::kLockBit)) {
            rescued = true;
            host.UnlockIdentityAsHost(id, saved);
        }
    });
    sim::SetSleepHook(&ObserveWait);
    const std::uint32_t answer = IntResult("GetSpellType", {arg});
    // Set before the join, or the watchdog would sit out its full 5 seconds.
    returned = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "the call did not wait for the lock";
    // The waits are copied out because the record is emptied before the second call.
    const std::vector<std::uint32_t> waits = wait.waits;
    wait = {};
    EXPECT_EQ(IntResult("GetSpellType", {Obj(spell)}), sim::U32(spell, spell_at::kSpellType));
    // The hook is still in place for the second call, so a wait on a free lock would show up here.
    const std::size_t unlockedWaits = wait.waits.size();
    sim::SetSleepHook(nullptr);

    EXPECT_EQ(answer, sim::U32(spell, spell_at::kSpellType));
    ASSERT_EQ(waits.size(), 10004u);
    std::size_t yields = 0;
    while (yields < waits.size() && waits[yields] == 0) ++yields;
    // The first 10001 waits are yields of 0, which leaves 10004 - 10001 = 3 sleeps of 1.
    EXPECT_EQ(yields, 10001u);
    EXPECT_EQ(std::vector<std::uint32_t>(waits.begin() + yields, waits.end()), (std::vector<std::uint32_t>{1, 1, 1}));
    EXPECT_EQ(unlockedWaits, 0u);
    // Both calls gave back their argument's count, so the binding's 1 is left with the lock bit
    // clear.
    EXPECT_EQ(LockWord(id), 1u);
}

}  // namespace
}  // namespace spells
