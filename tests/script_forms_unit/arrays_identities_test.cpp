// The plugin's script/forms.cpp and script/arrays.h called directly: script
// arrays as arguments, and the identity lock and count protocol.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/spell.h"
#include "platform/sleep.h"
#include "script/arrays.h"
#include "script/forms.h"
#include "testhost/fixture.h"

namespace {

using testhost::Word;

constexpr std::uint32_t kSpellType = testhost::form_code::kSpell;
constexpr std::uint32_t kLightType = testhost::form_code::kLight;

class ArrayIdentityTest : public ::testing::Test {
protected:
    void SetUp() override { host.Reset(); }
    // Any violation the host records fails the test here, even when all of the test's own
    // expectations hold.
    void TearDown() override { EXPECT_EQ(host.Violations(), std::vector<std::string>{}); }

    // The output starts as the non-null pointer 0x1, so a ReadArgument that rejects the cell
    // without writing shows up as 1 instead of null. The cell is passed by value, so the caller
    // keeps its own to release.
    template <class T>
    VMArray<T> Read(ScriptValue cell) {
        VMArray<T> out{reinterpret_cast<ScriptArrayObject*>(0x1)};  // must be overwritten
        ReadArgument(&out, &cell);
        return out;
    }
    std::uint8_t* NewSpell() { return host.NewForm(kSpellType, testhost::spell_at::kSize); }

    testhost::Host& host = testhost::Host::Get();
};

// A cell counts as a float array only when the type word matches and the payload is not 0. The row
// with the right type and no object must come out like a wrong type: null array, count 0.
TEST_F(ArrayIdentityTest, FloatArrayIsRecognisedByTypeWord14WithPayload) {
    EXPECT_EQ(VMArray<float>{}.ElementCount(), 0u);
    const struct {
        const char* name;
        ScriptValue cell;
        bool recognised;
    } cases[] = {
        {"float array", host.FloatArrayCell({1.5f, -2.0f}), true},
        {"empty float array", host.ArrayCell(script_type::kFloatArray, {}), true},
        {"float array without object", {script_type::kFloatArray, 0}, false},
        {"int array", host.ArrayCell(script_type::kIntArray, {testhost::Host::IntCell(1)}), false},
        {"object array", host.ArrayCell(script_type::kObjectArray, {testhost::Host::FloatCell(1)}), false},
        {"float", testhost::Host::FloatCell(1.0f), false},
        {"None", testhost::Host::NoneCell(), false},
    };
    // Each row is copied because the table is const and ReleaseCell takes a pointer to a cell it
    // may change.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const VMArray<float> a = Read<float>(c.cell);
        EXPECT_EQ(Word(a.array), c.recognised ? c.cell.payload : 0u);
        // The payload is followed to its count only for recognised rows. In the others it can be 0
        // or plain number bits, as in the float row, and must not be dereferenced.
        EXPECT_EQ(a.ElementCount(), c.recognised ? reinterpret_cast<ScriptArrayObject*>(c.cell.payload)->count : 0u);
        host.ReleaseCell(&c.cell);
    }
}

// Elements go through the same conversions as single float arguments. The int 0xFFFFFFFF is taken
// as signed and gives -1.0, true gives 1.0, and None and the string "3" both give 0.0, so text is
// not parsed.
TEST_F(ArrayIdentityTest, FloatElementsConvertByTheFloatRules) {
    ScriptValue cell = host.ArrayCell(script_type::kFloatArray,
                                      {testhost::Host::FloatCell(2.5f), testhost::Host::IntCell(7), testhost::Host::IntCell(0xFFFFFFFF),
                                       testhost::Host::BoolCell(true), testhost::Host::NoneCell(), host.StringCell("3")});
    const VMArray<float> a = Read<float>(cell);
    ASSERT_EQ(a.ElementCount(), 6u);
    const float want[] = {2.5f, 7.0f, -1.0f, 1.0f, 0.0f, 0.0f};
    for (std::uint32_t i = 0; i < 6; ++i) {
        // 99.0 is none of the wanted values, so an element that ReadElement leaves unwritten fails
        // the comparison.
        float got = 99.0f;
        a.ReadElement(&got, i);
        // Comparing bits instead of floats keeps -0.0 from passing as the 0.0 wanted for None and
        // the string.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want[i])) << i;
    }
    host.ReleaseCell(&cell);
}

// The type word of an object array is the address of its element class with bit 0 set; the same
// address without the bit means a single object. The rows vary one thing at a time: no object, no
// bit, another class, the general object array type.
TEST_F(ArrayIdentityTest, SpellArrayIsRecognisedByTheSpellClassWithBit0) {
    std::uint8_t* spell = NewSpell();
    std::uint8_t* stale = NewSpell();
    std::uint8_t* light = host.NewForm(kLightType, 0x80);
    const std::uint32_t spellClass = Word(host.ClassInfo(kSpellType));
    const struct {
        const char* name;
        ScriptValue cell;
        bool recognised;
    } cases[] = {
        {"spell array", host.SpellArrayCell({spell}), true},
        {"spell array without object", {spellClass | 1, 0}, false},
        {"a spell object", {spellClass, Word(host.IdentityFor(spell))}, false},
        {"light array", host.ArrayCell(Word(host.ClassInfo(kLightType)) | 1, {host.ObjectCell(light)}), false},
        {"object array", host.ArrayCell(script_type::kObjectArray, {host.ObjectCell(spell)}), false},
        {"float array", host.FloatArrayCell({1.0f}), false},
        {"None", testhost::Host::NoneCell(), false},
    };
    // Sampled once the cells exist, so the equality after the loop shows that recognising a cell
    // gives back any class reference it takes.
    const std::uint32_t classRefs = host.ClassInfo(kSpellType)->refCount;
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const VMArray<SpellItem*> a = Read<SpellItem*>(c.cell);
        EXPECT_EQ(Word(a.array), c.recognised ? c.cell.payload : 0u);
        // The single spell's cell was put together by hand around the binding's identity and holds
        // no count of its own, so it is not released.
        if (c.cell.type != spellClass) host.ReleaseCell(&c.cell);
    }
    EXPECT_EQ(host.ClassInfo(kSpellType)->refCount, classRefs);

    // Elements convert as form arguments: only usable spells come through.
    host.Invalidate(stale);
    // The array is judged by its type word alone, so foreign elements do not make it unrecognised:
    // the count stays 4 while the null, the invalidated spell and the light each read as null.
    ScriptValue cell = host.SpellArrayCell({spell, nullptr, stale, light});
    const VMArray<SpellItem*> a = Read<SpellItem*>(cell);
    ASSERT_EQ(a.ElementCount(), 4u);
    const void* want[] = {spell, nullptr, nullptr, nullptr};
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Preset to 0x1 so that a null written by ReadElement can be told from an output it never
        // touched.
        SpellItem* got = reinterpret_cast<SpellItem*>(0x1);
        a.ReadElement(&got, i);
        EXPECT_EQ(static_cast<const void*>(got), want[i]) << i;
    }
    host.ReleaseCell(&cell);
}

// A registry of another VM whose class for every form type is the light's;
// it notes who asked for which type.
struct OtherRegistry {
    // The table pointer comes first and is the only member, which is all a virtual call needs to
    // find its slot.
    const void* const* vtable;
};
// The replacement slot is a plain function and cannot capture anything, so it leaves what it was
// asked in these globals for the test to check.
const void* askedRegistry = nullptr;
std::uint32_t askedType = 0;
HOST_MEMBER bool OtherClassInfoForType(void* self, std::uint32_t formType, ScriptClassInfo** out) {
    askedRegistry = self;
    askedType = formType;
    ScriptClassInfo* light = testhost::Host::Get().ClassInfo(kLightType);
    // The class is handed out with a reference added for the caller. The test expects the light's
    // count unchanged afterwards, so the code that asked must release it.
    __atomic_add_fetch(&light->refCount, 1, __ATOMIC_SEQ_CST);
    *out = light;
    return true;
}

// With a registry that answers every question with the light's class, the outcome turns round: a
// real spell array is refused and a light array is accepted. That can only happen if the class is
// looked up through the current VM at each read and not remembered from the host's registry.
TEST_F(ArrayIdentityTest, SpellArrayClassComesFromTheVMsRegistry) {
    const void* const* hostSlots = *reinterpret_cast<const void* const* const*>(host.Registry());
    // All 47 slots are copied from the host's table, so calls through any slot but the replaced
    // one still reach the host's routines.
    std::vector<const void*> slots(hostSlots, hostSlots + 47);
    slots[10] = reinterpret_cast<const void*>(&OtherClassInfoForType);
    OtherRegistry other{slots.data()};
    // A zeroed block just long enough to hold the 4-byte registry pointer, the one field the test
    // fills in.
    std::vector<std::uint8_t> vm(testhost::kVMRegistryAt + 4, 0);
    testhost::PutPtr(vm.data(), testhost::kVMRegistryAt, &other);

    ScriptValue spells = host.SpellArrayCell({NewSpell()});
    ScriptValue lights = host.ArrayCell(Word(host.ClassInfo(kLightType)) | 1, {});
    const std::uint32_t lightRefs = host.ClassInfo(kLightType)->refCount;
    auto* singleton = reinterpret_cast<std::uint32_t*>(testhost::address::kScriptVMWord);
    // The VM word is swapped only around the two reads. It is put back before the expectations and
    // ReleaseCell, so the host works with its own VM again and a failure cannot leave the pointer
    // to this local buffer behind.
    const std::uint32_t saved = *singleton;
    *singleton = Word(vm.data());
    const VMArray<SpellItem*> fromSpells = Read<SpellItem*>(spells);
    const VMArray<SpellItem*> fromLights = Read<SpellItem*>(lights);
    *singleton = saved;

    EXPECT_EQ(fromSpells.array, nullptr);
    EXPECT_EQ(Word(fromLights.array), lights.payload);
    EXPECT_EQ(askedRegistry, &other);
    EXPECT_EQ(askedType, kSpellType);
    EXPECT_EQ(host.ClassInfo(kLightType)->refCount, lightRefs);
    host.ReleaseCell(&spells);
    host.ReleaseCell(&lights);
}

TEST_F(ArrayIdentityTest, SpellArrayIsAbsentWithoutASpellClass) {
    // Built before the fault is set, so its type word still names the spell class.
    ScriptValue cell = host.SpellArrayCell({NewSpell()});
    host.Faults().classInfoMissing = {kSpellType};
    const VMArray<SpellItem*> a = Read<SpellItem*>(cell);
    EXPECT_EQ(a.array, nullptr);
    EXPECT_EQ(a.ElementCount(), 0u);
    // Not even a cell whose type word is 0 (no class) with a payload.
    const ScriptValue noType{script_type::kNone, cell.payload};
    // With no class, a lookup result of null could match a type word of 0. The payload is a real
    // array, so a wrong match would show as a non-null pointer.
    EXPECT_EQ(Read<SpellItem*>(noType).array, nullptr);
    host.Faults() = {};
    host.ReleaseCell(&cell);
}

// A handle reference is held exactly while the identity's count is 2 or more: the step from 1 to 2
// retains the handle, the step from 2 to 1 releases it, and moves between 2 and 3 leave it alone.
// ReleaseIdentity answers with the count that remains.
TEST_F(ArrayIdentityTest, CountMovesBetween1And2WithTheHandleReference) {
    std::uint8_t* spell = NewSpell();
    ScriptObjectIdentity* id = host.IdentityFor(spell);  // the binding's count: 1
    const ObjectHandle h = host.HandleOf(spell);
    const std::string retained = "HandlePolicy::RetainHandle", released = "HandlePolicy::ReleaseHandle";
    const struct {
        const char* name;
        std::function<std::uint32_t()> step;
        std::uint32_t answer;
        std::uint32_t count;
        long handleRefs;
        std::size_t retains, releases;
    } steps[] = {
        {"retain at 1", [&] { RetainIdentity(id); return 0u; }, 0, 2, 1, 1, 0},
        {"retain at 2", [&] { RetainIdentity(id); return 0u; }, 0, 3, 1, 0, 0},
        {"release at 3", [&] { return ReleaseIdentity(id); }, 2, 2, 1, 0, 0},
        {"release at 2", [&] { return ReleaseIdentity(id); }, 1, 1, 0, 0, 1},
    };
    // The steps share one identity and depend on their order: the count runs 1, 2, 3, 2, 1. The
    // call log is cleared before each, so the retains and releases are those of one step.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        host.ClearCalls();
        EXPECT_EQ(s.step(), s.answer);
        EXPECT_EQ(id->lockWord, s.count);  // lock bit clear
        EXPECT_EQ(host.HandleRefs(h), s.handleRefs);
        EXPECT_EQ(host.CountCalls(retained), s.retains);
        EXPECT_EQ(host.CountCalls(released), s.releases);
        for (const testhost::Call& c : host.Calls())
            if (c.routine == retained || c.routine == released) {
                EXPECT_EQ(c.args[0], h);
            }
    }

    // The last count: 0 is answered and the caller destroys the identity.
    ScriptObjectIdentity* loose = host.CreateIdentity(host.ClassInfo(kSpellType));
    // Sampled after the identity is created, so it includes the class reference that the identity
    // holds and gives back when destroyed.
    const std::uint32_t classRefs = host.ClassInfo(kSpellType)->refCount;
    const std::size_t identities = host.LiveIdentities();
    host.ClearCalls();
    EXPECT_EQ(ReleaseIdentity(loose), 0u);
    // Going from 1 to 0 releases no handle, as that reference belongs to the step from 2 to 1.
    EXPECT_EQ(host.CountCalls(released), 0u);
    DestroyIdentity(loose);
    std::vector<std::string> order;
    for (const testhost::Call& c : host.Calls()) order.push_back(c.routine);
    // The destructor has to run before the memory goes back to the heap, since it still works on
    // the identity.
    EXPECT_EQ(order, (std::vector<std::string>{"ScriptIdentityDestruct", "HostHeapFree"}));
    EXPECT_EQ(host.LiveIdentities(), identities - 1);
    EXPECT_EQ(host.ClassInfo(kSpellType)->refCount, classRefs - 1);
}

TEST_F(ArrayIdentityTest, ClassInfoReferencesMoveByOne) {
    ScriptClassInfo* ci = host.ClassInfo(kSpellType);
    const std::uint32_t refs = ci->refCount;
    ClassInfoAddRef(ci);
    EXPECT_EQ(ci->refCount, refs + 1);
    ClassInfoRelease(ci);
    EXPECT_EQ(ci->refCount, refs);
    host.ClearCalls();
    // A borrowed class leaves its count as it was, so the caller has nothing to release.
    EXPECT_EQ(BorrowClassInfoOutOfLine(kSpellType, host.Registry()), ci);
    EXPECT_EQ(ci->refCount, refs);
    EXPECT_EQ(host.CountCalls("ScriptClassInfoDestruct"), 0u);
}

// Every loop of the protocol waits the same way while the host holds the lock.
testhost::LockedWait& wait = testhost::lockedWait;
using testhost::ObserveWait;

TEST_F(ArrayIdentityTest, EveryLoopYields10001TimesThenSleeps) {
    std::uint8_t* spell = NewSpell();
    ScriptObjectIdentity* id = host.IdentityFor(spell);
    host.RetainHandle(host.HandleOf(spell));  // so that a release at 2 has a reference to give up
    // The count is written directly, and the handle retained above is the one reference that a
    // count of 2 stands for.
    id->lockWord = 2;
    const struct {
        const char* name;
        std::function<void()> op;
        std::uint32_t countAfter;
    } cases[] = {
        {"LockIdentity", [&] { UnlockIdentity(id, LockIdentity(id)); }, 2},
        {"GetIdentityHandle", [&] { EXPECT_EQ(GetIdentityHandle(id), host.HandleOf(spell)); }, 2},
        {"RetainIdentity", [&] { RetainIdentity(id); }, 3},
        {"ReleaseIdentity", [&] { EXPECT_EQ(ReleaseIdentity(id), 2u); }, 2},
        {"ReleaseIdentity at 2", [&] { EXPECT_EQ(ReleaseIdentity(id), 1u); }, 1},
    };
    // The cases run in order on one identity, each starting from the count the last one left: 2,
    // 2, 3, 2, 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host takes the lock before the operation starts. 10003 waits are two more than the
        // 10001 yields, enough to show both the change to sleeping and that the sleep repeats.
        wait = {id, host.LockIdentityAsHost(id), 10003, {}};
        SetSleepHook(&ObserveWait);
        c.op();
        SetSleepHook(nullptr);
        ASSERT_EQ(wait.waits.size(), 10003u);
        // Counts the leading waits of 0. What follows must be exactly two waits of 1, so a yield
        // mixed in after the first sleep fails as well.
        std::size_t yields = 0;
        while (yields < wait.waits.size() && wait.waits[yields] == 0) ++yields;
        EXPECT_EQ(yields, 10001u);
        EXPECT_EQ(std::vector<std::uint32_t>(wait.waits.begin() + yields, wait.waits.end()),
                  (std::vector<std::uint32_t>{1, 1}));
        EXPECT_EQ(id->lockWord, c.countAfter);
    }
    wait = {};
    host.Unbind(id);
}

}  // namespace
