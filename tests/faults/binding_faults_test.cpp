// A new script object for a form result, when the registry cannot name the
// class's form type or the handle policy does not call the new handle one of
// the class: the object is handed back unbound, unless the handle is the
// invalid one, which it is bound to. Either way every count comes back once
// the result cell is released, and every cell the result path fills goes to
// the host's release.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/spells.h"

namespace spells {
namespace {

using testhost::Word;

class BindingFaults : public SpellTest {
protected:
    std::uint8_t* NewArmor(const void* templateArmor, std::uint32_t formId) {
        std::uint8_t* armor = host.NewForm(kArmor, testhost::armor_at::kSize, formId);
        testhost::PutPtr(armor, testhost::armor_at::kTemplate, templateArmor);
        return armor;
    }
};

TEST_F(BindingFaults, NewObjectForAFormResult) {
    constexpr std::uint64_t kInvalid = testhost::Host::kInvalidHandle;
    const struct {
        const char* name;
        void (*fault)(testhost::FaultPlan&, std::uint64_t templateHandle);
        bool askedOfType;    // IsHandleOfType asked about the new handle
        bool boundInvalid;   // bound to the invalid handle; otherwise not bound
    } cases[] = {
        {"FormTypeOfClass answers false", [](testhost::FaultPlan& f, std::uint64_t) { f.formTypeOfClassFails = true; }, false,
         false},
        {"IsHandleOfType answers false", [](testhost::FaultPlan& f, std::uint64_t h) { f.handlesNotOfType = {h}; }, true, false},
        {"IsHandleOfType false for the invalid handle",
         [](testhost::FaultPlan& f, std::uint64_t) {
             f.handlesNotOfType = {kInvalid};
             f.makeHandleGivesInvalid = true;
         },
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Reset();
        std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
        std::uint8_t* armor = NewArmor(templ, 0x00012E46);
        const ScriptValue arg = Obj(armor);
        ScriptClassInfo* armorClass = host.ClassInfo(kArmor);
        const std::uint32_t classRefs = ClassRefs(armorClass);
        const std::size_t identities = host.LiveIdentities();
        const std::uint64_t made = c.boundInvalid ? kInvalid : host.HandleOf(templ);
        const auto bindings = host.TakeBalance().bindings;  // the argument's
        c.fault(host.Faults(), host.HandleOf(templ));
        host.ClearCalls();

        ScriptValue r = CallKeeping("GetArmorTemplate", {arg});
        ASSERT_EQ(host.LiveIdentities(), identities + 1);
        auto* object = reinterpret_cast<ScriptObjectIdentity*>(testhost::CellPayload(r));
        EXPECT_EQ(testhost::CellType(r), Word(armorClass));
        EXPECT_EQ(host.BoundIdentity(templ), nullptr);

        std::vector<std::string> want = ArgumentCalls(kArmor, armor);
        for (std::string s : {Render("ScriptRegistry::ClassInfoForType", {kArmor}), Render("ScriptRegistry::HandlePolicyOf", {}),
                              Render("HandlePolicy::MakeHandle", {kArmor, Word(templ)}),
                              Render("ScriptRegistry::FindBoundObject", {made}, "Armor"),
                              Render("ScriptRegistry::CreateObject", {}, "Armor"),
                              Render("ScriptRegistry::FormTypeOfClass", {}, "Armor")})
            want.push_back(s);
        if (c.askedOfType) {
            for (std::string s : {Render("HandlePolicy::MakeHandle", {kArmor, Word(templ)}),
                                  Render("HandlePolicy::IsHandleOfType", {kArmor, made}),
                                  Render("HandlePolicy::InvalidHandle", {})})
                want.push_back(s);
        }
        if (c.boundInvalid) {
            // The binding's count moves the new object from 1 to 2, the result cell's takes it to 3.
            for (std::string s : {Render("ScriptRegistry::BindPolicyOf", {}),
                                  Render("BindIdentityToHandle", {Word(object), kInvalid})})
                want.push_back(s);
        } else {
            // Unbound, the object's handle is the invalid one: the result cell's count
            // crosses from 1 to 2 and the creation's back to 1, each moving a reference on it.
            for (std::string s : {Render("HandlePolicy::RetainHandle", {kInvalid}),
                                  Render("HandlePolicy::ReleaseHandle", {kInvalid})})
                want.push_back(s);
        }
        EXPECT_EQ(ObjectCalls(), want);

        auto boundAfter = bindings;
        if (c.boundInvalid) boundAfter[kInvalid] = object;
        EXPECT_EQ(host.TakeBalance().bindings, boundAfter);
        EXPECT_EQ(host.CountOf(object), c.boundInvalid ? 2u : 1u);  // the result cell's, and the binding's
        EXPECT_EQ(ClassRefs(armorClass), classRefs + 1);

        host.ReleaseCell(&r);
        if (c.boundInvalid) host.Unbind(object);
        EXPECT_EQ(host.LiveIdentities(), identities);
        EXPECT_EQ(host.TakeBalance().handleRefs, (std::map<std::uint64_t, long>{}));
        EXPECT_EQ(ClassRefs(armorClass), classRefs);
        EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    }
}

// A new object that neither a binding nor the result cell holds (the class's
// form type unknown, and the host's copy leaving the result None): the
// plugin's release takes its last count, so the plugin destroys it and then
// frees it, once each, and the call gives None.
TEST_F(BindingFaults, AnObjectNothingHoldsIsDestroyedThenFreedOnce) {
    std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
    std::uint8_t* armor = NewArmor(templ, 0x00012E46);
    const ScriptValue arg = Obj(armor);
    ScriptClassInfo* armorClass = host.ClassInfo(kArmor);
    const std::uint32_t classRefs = ClassRefs(armorClass);
    const std::size_t identities = host.LiveIdentities();
    const std::size_t blocks = host.LiveBlocks();
    host.Faults().formTypeOfClassFails = true;
    host.Faults().valueCopyKeepsDestination = true;
    host.ClearCalls();

    ScriptValue r = CallKeeping("GetArmorTemplate", {arg});
    EXPECT_EQ(testhost::CellType(r), script_type::kNone);
    std::vector<testhost::Call> ends;
    std::uint64_t created = 0;
    for (const testhost::Call& c : host.Calls()) {
        if (c.routine == "ScriptIdentityDestruct" || c.routine == "HostHeapFree") ends.push_back(c);
        if (c.routine == "ScriptRegistry::CreateObject") created = 1;
    }
    ASSERT_EQ(created, 1u);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].routine, "ScriptIdentityDestruct");
    EXPECT_EQ(ends[1].routine, "HostHeapFree");
    EXPECT_EQ(ends[0].args[0], ends[1].args[0]) << "another block freed than the one destroyed";
    EXPECT_EQ(host.LiveIdentities(), identities);
    EXPECT_EQ(host.LiveBlocks(), blocks);
    EXPECT_EQ(ClassRefs(armorClass), classRefs);
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    host.ReleaseCell(&r);
}

// The host's copy leaving the result None for a form whose object exists: the
// finder's count goes back, so the object is held by its binding alone, and
// the call gives None.
TEST_F(BindingFaults, AnExistingObjectTheResultDidNotTakeKeepsItsCount) {
    std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
    std::uint8_t* armor = NewArmor(templ, 0x00012E46);
    ScriptObjectIdentity* object = host.IdentityFor(templ);
    const std::uint32_t count = host.CountOf(object);
    const ScriptValue arg = Obj(armor);
    host.Faults().valueCopyKeepsDestination = true;

    ScriptValue r = CallKeeping("GetArmorTemplate", {arg});
    EXPECT_EQ(testhost::CellType(r), script_type::kNone);
    EXPECT_EQ(host.CountOf(object), count);
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    host.ReleaseCell(&r);
}

// The class cell the result is copied from, and the result cell before its
// payload is written, each go to the host's release after the copy, on the
// path that moves the finder's count into the cell and on the one that takes
// a count of the cell's own.
TEST_F(BindingFaults, EveryCellTheResultFillsIsReleased) {
    const struct {
        const char* name;
        bool existing;         // the template is bound to an object before the call
        bool formTypeUnknown;  // the new object stays unbound, at a count of 1
    } cases[] = {
        {"an existing object", true, false},
        {"a new bound object", false, false},
        {"a new unbound object", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Reset();
        std::uint8_t* templ = NewArmor(nullptr, 0x00012E47);
        std::uint8_t* armor = NewArmor(templ, 0x00012E46);
        if (c.existing) host.IdentityFor(templ);
        const ScriptValue arg = Obj(armor);
        host.Faults().formTypeOfClassFails = c.formTypeUnknown;
        host.ClearCalls();

        ScriptValue r = CallKeeping("GetArmorTemplate", {arg});
        ASSERT_EQ(testhost::CellType(r), Word(host.ClassInfo(kArmor)));
        const std::vector<testhost::Call> calls = host.Calls();
        std::size_t copy = calls.size();
        for (std::size_t i = 0; i < calls.size() && copy == calls.size(); ++i)
            if (calls[i].routine == "ScriptValueCopy") copy = i;
        ASSERT_LT(copy, calls.size()) << "the result was not copied from a class cell";
        const std::uint64_t result = calls[copy].args[0], classCell = calls[copy].args[1];
        std::vector<std::uint64_t> releasedAfter;
        for (std::size_t i = copy + 1; i < calls.size(); ++i)
            if (calls[i].routine == "ScriptValueRelease") releasedAfter.push_back(calls[i].args[0]);
        EXPECT_EQ(releasedAfter, (std::vector<std::uint64_t>{result, classCell}));
        host.ReleaseCell(&r);
    }
}

}  // namespace
}  // namespace spells
