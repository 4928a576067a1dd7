// Form results crossing the script boundary through GetArmorTemplate: None
// without an armor or a template, an existing script object reused, a new one
// created and bound. The registry's faults on this path are in
// tests/faults/object_faults_test.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/spells.h"

namespace spells {
namespace {

using testhost::Word;

class ArmorTemplate : public SpellTest {
protected:
    // An armor whose template field holds the template, or null.
    std::uint8_t* NewArmor(const void* templateArmor, std::uint32_t formId = 0x00012E46) {
        std::uint8_t* armor = host.NewForm(kArmor, testhost::armor_at::kSize, formId);
        testhost::PutPtr(armor, testhost::armor_at::kTemplate, templateArmor);
        return armor;
    }
    ScriptClassInfo* ArmorClass() { return host.ClassInfo(kArmor); }
    ScriptValue Result(const char* name, std::vector<ScriptValue> args) { return CallKeeping(name, std::move(args)); }
};

TEST_F(ArmorTemplate, IsNoneWithoutArmorOrTemplate) {
    std::uint8_t* bare = NewArmor(nullptr);
    // The cells are made here, before the loop reads the baseline, because making an object cell
    // binds a script object to its form. Those objects must not look as if the call had created
    // them.
    const struct {
        const char* name;
        ScriptValue cell;
    } cases[] = {{"None", None()}, {"an armor without template", Obj(bare)}, {"a light", Obj(host.NewForm(kLight, 0x80))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t identities = host.LiveIdentities();
        // The old Int 7 makes sure that None and the zero payload were written by the call and not
        // merely left in place.
        const ScriptValue r = Call("GetArmorTemplate", {c.cell}, Int(7));
        EXPECT_EQ(r.type, script_type::kNone);
        EXPECT_EQ(r.payload, 0u);
        EXPECT_EQ(host.CountCalls("ScriptRegistry::FindBoundObject"), 0u);
        EXPECT_EQ(host.CountCalls("ScriptRegistry::CreateObject"), 0u);
        EXPECT_EQ(host.LiveIdentities(), identities);
    }
}

TEST_F(ArmorTemplate, WithAnObjectReusesIt) {
    std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
    std::uint8_t* armor = NewArmor(templ);
    // Binds a script object to the template before the call, so that the registry's search by
    // handle has something to find.
    ScriptObjectIdentity* existing = host.IdentityFor(templ);
    const std::uint64_t th = host.HandleOf(templ);
    const ScriptValue arg = Obj(armor);
    const std::uint32_t count = host.CountOf(existing);
    const std::uint32_t classRefs = ClassRefs(ArmorClass());
    const std::size_t identities = host.LiveIdentities();
    host.ClearCalls();

    ScriptValue r = Result("GetArmorTemplate", {arg});
    // The type word of an object cell is the address of its class info, not a small type code.
    EXPECT_EQ(r.type, Word(ArmorClass()));
    EXPECT_EQ(r.payload, Word(existing));
    EXPECT_EQ(host.CountOf(existing), count + 1);  // the result cell's
    // This word also carries the lock bit, so equality with the plain count shows that the lock
    // was given up as well.
    EXPECT_EQ(LockWord(existing), count + 1);
    EXPECT_EQ(host.HandleRefs(th), 1);  // a count above 1 holds one handle reference
    EXPECT_EQ(ClassRefs(ArmorClass()), classRefs);
    EXPECT_EQ(host.LiveIdentities(), identities);
    // The whole list is compared, so a needless CreateObject or bind call would fail the test even
    // if the result were right.
    std::vector<std::string> want = ArgumentCalls(kArmor, armor);
    for (std::string s : {Render("ScriptRegistry::ClassInfoForType", {kArmor}), Render("ScriptRegistry::HandlePolicyOf", {}),
                          Render("HandlePolicy::MakeHandle", {kArmor, Word(templ)}),
                          Render("ScriptRegistry::FindBoundObject", {th}, "Armor")})
        want.push_back(s);
    EXPECT_EQ(ObjectCalls(), want);

    // Releasing the cell takes the count from 2 back to the binding's 1, and with that the handle
    // reference goes too.
    host.ReleaseCell(&r);
    EXPECT_EQ(host.CountOf(existing), count);
    EXPECT_EQ(host.HandleRefs(th), 0);
}

TEST_F(ArmorTemplate, WithoutObjectCreatesAndBindsOne) {
    // Nothing asks for this template's identity before the call, so the search must come back
    // empty and the creation path runs.
    std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
    std::uint8_t* armor = NewArmor(templ);
    const std::uint64_t th = host.HandleOf(templ);
    const ScriptValue arg = Obj(armor);
    const std::uint32_t classRefs = ClassRefs(ArmorClass());
    const std::size_t identities = host.LiveIdentities();
    const std::size_t blocks = host.LiveBlocks();
    host.ClearCalls();

    ScriptValue r = Result("GetArmorTemplate", {arg});
    ScriptObjectIdentity* made = host.BoundIdentity(templ);
    // Stops here when nothing was bound, since the checks below read the object's counts.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(r.type, Word(ArmorClass()));
    EXPECT_EQ(r.payload, Word(made));
    EXPECT_EQ(host.CountOf(made), 2u);  // the binding's and the result cell's; the creation's was given back
    EXPECT_EQ(LockWord(made), 2u);
    EXPECT_EQ(host.HandleRefs(th), 1);
    EXPECT_EQ(host.LiveIdentities(), identities + 1);
    EXPECT_EQ(host.LiveBlocks(), blocks + 1);
    EXPECT_EQ(ClassRefs(ArmorClass()), classRefs + 1);  // the new object's own
    // MakeHandle for the template appears twice: once for the search, and again for the binding,
    // where the handle's type is checked before the object is tied to it.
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
    // The first call used up its argument cell, so a fresh one is made. The object's count goes
    // from 2 to 3 for this second result cell.
    ScriptValue again = Result("GetArmorTemplate", {Obj(armor)});
    EXPECT_EQ(again.payload, Word(made));
    EXPECT_EQ(host.CountOf(made), 3u);
    EXPECT_EQ(host.CountCalls("ScriptRegistry::CreateObject"), 0u);
    host.ReleaseCell(&again);

    host.ReleaseCell(&r);
    EXPECT_EQ(host.CountOf(made), 1u);
    EXPECT_EQ(host.HandleRefs(th), 0);
    // With both result cells released, the binding holds the last count. Unbinding therefore
    // destroys the object, which gives back its class reference and restores both baselines.
    host.Unbind(made);
    EXPECT_EQ(host.LiveIdentities(), identities);
    EXPECT_EQ(ClassRefs(ArmorClass()), classRefs);
}

// The host holds the lock of the found object when the plugin takes the
// result cell's count, and again when it gives back the finder's: each step
// waits for the lock, and no count is lost when the host lets go.
TEST_F(ArmorTemplate, CountsMovedWhileTheHostHoldsTheLockWait) {
    std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
    std::uint8_t* armor = NewArmor(templ);
    ScriptObjectIdentity* existing = host.IdentityFor(templ);
    const ScriptValue arg = Obj(armor);
    const std::uint32_t count = host.CountOf(existing);
    testhost::LockedWait& wait = testhost::lockedWait;
    host.Faults().afterFind = [&](ScriptObjectIdentity* found) {
        wait = {found, host.LockIdentityAsHost(found), 3, {}};
    };
    // Between the two steps the plugin releases its class cell.
    host.Faults().afterValueRelease = [&] {
        if (wait.identity && wait.waits.size() == 3 && wait.unlockAfter == 3) {
            wait.saved = host.LockIdentityAsHost(wait.identity);
            wait.unlockAfter = 6;
        }
    };
    testhost::SetSleepHook(&testhost::ObserveWait);
    ScriptValue r = Result("GetArmorTemplate", {arg});
    testhost::SetSleepHook(nullptr);
    const std::vector<std::uint32_t> waits = wait.waits;
    const bool stillLocked = LockWord(existing) & testhost::identity_at::kLockBit;
    if (stillLocked) host.UnlockIdentityAsHost(existing, wait.saved);
    wait = {};
    host.Faults().afterFind = nullptr;
    host.Faults().afterValueRelease = nullptr;

    EXPECT_FALSE(stillLocked) << "the call went on without waiting for the lock";
    EXPECT_EQ(waits, (std::vector<std::uint32_t>(6, 0)));
    EXPECT_EQ(testhost::CellPayload(r), Word(existing));
    EXPECT_EQ(LockWord(existing), count + 1);  // the result cell's; the finder's given back
    EXPECT_EQ(host.HandleRefs(host.HandleOf(templ)), 1);
    host.ReleaseCell(&r);
    EXPECT_EQ(LockWord(existing), count);
    EXPECT_EQ(host.HandleRefs(host.HandleOf(templ)), 0);
}

}  // namespace
}  // namespace spells
