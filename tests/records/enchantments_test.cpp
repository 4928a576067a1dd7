// The manager of forms made during play: counting its weapon and armor
// enchantments, giving up a reference to one, and deleting a form.
#include <initializer_list>
#include <map>

#include "records.h"

namespace {
using namespace records;
using testhost::PutPtr;
using testhost::PutU32;
using testhost::U32;
using testhost::Word;

// The name under which the test host records calls to the deleting function; the tests count and
// inspect those calls.
constexpr const char* kDeleteForm = "PersistentFormManager::DeleteForm";
using namespace testhost::manager_at;
// In bytes. The manager is saved, compared and restored in steps of four, one 32-bit word at a
// time.
constexpr std::uint32_t kManagerSize = testhost::manager_at::kSize;

// A list as the test lays it out in the manager: the entries the list counts,
// and after them entries it does not count (which must never be touched).
struct Entry {
    // Not the memory layout itself: Lay writes the pointer at the start of each slot and the count
    // at kEntryRefs within it.
    const void* enchantment;
    std::int32_t refCount;
};
struct List {
    std::vector<Entry> counted;
    std::vector<Entry> uncounted = {};
};

// The address of the word that holds the manager's address, not of the manager.
void* ManagerWord() { return reinterpret_cast<void*>(testhost::address::kManagerWord); }

class Enchantments : public RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        manager = reinterpret_cast<std::uint8_t*>(host.Manager());
        ASSERT_EQ(testhost::Ptr(ManagerWord(), 0), manager);
        // Saved before anything is written, so TearDown can put back the words exactly as the host
        // had them.
        for (std::uint32_t at = 0; at < kManagerSize; at += 4) saved.push_back(U32(manager, at));
        // The words of the manager the plugin must not change.
        PutU32(manager, 0x00, 0x0BADF00D);
        // The word between a list's block pointer and its count. A write that strays into it shows
        // up when the manager's words are compared.
        PutU32(manager, kWeaponList + 4, 0x0BADF008);
        PutU32(manager, kArmorList + 4, 0x0BADF014);
    }
    void TearDown() override {
        // The pointer goes back first, since a test may have aimed it at another manager. The
        // words are then restored through the kept address, not through the pointer.
        PutPtr(ManagerWord(), 0, manager);
        for (std::uint32_t at = 0; at < kManagerSize; at += 4) PutU32(manager, at, saved[at / 4]);
        RecordTest::TearDown();
    }

    // Lays out one list at the header offset given (kWeaponList or
    // kArmorList) and answers its entry block; the count follows at +8.
    std::uint8_t* Lay(std::uint8_t* into, std::uint32_t header, const List& list) {
        const std::size_t total = list.counted.size() + list.uncounted.size();
        // An empty list still gets room for one entry, so its header points at a real block.
        std::uint8_t* block = host.NewBlock(static_cast<std::uint32_t>(kEntrySize * (total ? total : 1)));
        std::size_t i = 0;
        // Uncounted entries follow the counted ones without a gap, so code that runs past the
        // count would meet a plausible entry.
        for (const auto* part : {&list.counted, &list.uncounted})
            for (const Entry& e : *part) {
                PutPtr(block, static_cast<std::uint32_t>(kEntrySize * i), e.enchantment);
                PutU32(block, static_cast<std::uint32_t>(kEntrySize * i + kEntryRefs), static_cast<std::uint32_t>(e.refCount));
                ++i;
            }
        PutPtr(into, header, block);
        // The distance from header to count is taken from the weapon list and holds for the armor
        // list as well. Only the counted entries are included.
        PutU32(into, header + (kWeaponCount - kWeaponList), static_cast<std::uint32_t>(list.counted.size()));
        return block;
    }
    // Read as signed, so a count lowered from 0 comes back as -1 and not as 4294967295.
    std::int32_t RefCount(const std::uint8_t* block, std::size_t i) {
        return static_cast<std::int32_t>(U32(block, static_cast<std::uint32_t>(kEntrySize * i + kEntryRefs)));
    }
    // Covers the manager's own words, including both list headers, but not the entry blocks they
    // point to; those are checked with snapshots.
    std::vector<std::uint32_t> ManagerWords() {
        std::vector<std::uint32_t> out;
        for (std::uint32_t at = 0; at < kManagerSize; at += 4) out.push_back(U32(manager, at));
        return out;
    }
    std::vector<std::uint64_t> DeletedForms() {
        std::vector<std::uint64_t> out;
        for (const testhost::Call& c : host.CallsTo(kDeleteForm)) out.push_back(c.args.at(0));
        return out;
    }
    std::uint8_t* Enchantment(std::uint32_t formId) { return host.NewForm(kEnchantment, 0x40, formId); }

    std::uint8_t* manager = nullptr;
    std::vector<std::uint32_t> saved;
};

TEST_F(Enchantments, CountsAreTheTwoListCounts) {
    struct Case {
        const char* name;
        std::uint32_t weapon, armor;
    };
    const Case cases[] = {{"both empty", 0, 0}, {"weapons only", 3, 0}, {"armor only", 0, 5}, {"both", 2, 7}};
    // The same form fills every slot, because only the number of entries matters here.
    std::uint8_t* e = Enchantment(0xFF000001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lay(manager, kWeaponList, List{std::vector<Entry>(c.weapon, Entry{e, 1})});
        Lay(manager, kArmorList, List{std::vector<Entry>(c.armor, Entry{e, 1})});
        // Taken after both lists are laid out, so a difference can come only from the two count
        // calls.
        const std::vector<std::uint32_t> before = ManagerWords();
        EXPECT_EQ(IntResult("GetWeaponEnchCount", {}), c.weapon);
        EXPECT_EQ(IntResult("GetArmorEnchCount", {}), c.armor);
        EXPECT_EQ(ManagerWords(), before);
    }
}

// The manager's address is read from the host word at every call.
TEST_F(Enchantments, CountsFollowTheManagerWord) {
    std::uint8_t* other = host.NewBlock(kManagerSize);
    // Counts unlike any in the real manager, so the answers show which of the two was read.
    PutU32(other, kWeaponCount, 11);
    PutU32(other, kArmorCount, 12);
    EXPECT_EQ(IntResult("GetWeaponEnchCount", {}), 0u);
    PutPtr(ManagerWord(), 0, other);
    EXPECT_EQ(IntResult("GetWeaponEnchCount", {}), 11u);
    EXPECT_EQ(IntResult("GetArmorEnchCount", {}), 12u);
    // Switching back must bring the old answer again, which an address kept from an earlier call
    // would not.
    PutPtr(ManagerWord(), 0, manager);
    EXPECT_EQ(IntResult("GetArmorEnchCount", {}), 0u);
}

// Cases name their forms by letter, made afresh for each case (a deleted form
// stays deleted): 'e' the run-time enchantment passed, 'o' another one, 'f' an
// enchantment from a file (identifier below 0xFF000000), 'l' a light with a
// run-time identifier.
struct Ref {
    char form;
    std::int32_t refCount;
};
struct Layout {
    std::vector<Ref> counted;
    std::vector<Ref> uncounted = {};
};

TEST_F(Enchantments, DeletePersistentEnchGivesUpOneReferencePerList) {
    struct Case {
        const char* name;
        // The letter of the form to pass, looked up in the same map as the list entries.
        char argument;  // 0: None
        Layout weapon, armor;
        // In block order, counted entries first, so an entry beyond the count has its expected
        // value here too.
        std::vector<std::int32_t> weaponAfter, armorAfter;  // every entry, counted or not
        bool deletes;
    };
    // A list gives up one reference, at its first counted match, and the second list is handled
    // even when the first reaches 0: weapon 1 and armor 4 become 0 and 3. Deletion follows when
    // either count arrives at exactly 0, so 0 to -1 deletes nothing, and two counts reaching 0
    // together still delete once.
    const Case cases[] = {
        {"weapon count 2 to 1", 'e', {{{'e', 2}}}, {}, {1}, {}, false},
        {"weapon count 1 to 0, deleted", 'e', {{{'e', 1}}}, {}, {0}, {}, true},
        {"armor count 2 to 1", 'e', {}, {{{'e', 2}}}, {}, {1}, false},
        {"armor count 1 to 0, deleted", 'e', {}, {{{'e', 1}}}, {}, {0}, true},
        {"found after another entry", 'e', {{{'o', 5}, {'e', 1}}}, {}, {5, 0}, {}, true},
        {"count 0 to -1, not deleted", 'e', {{{'e', 0}}}, {}, {-1}, {}, false},
        {"in both lists", 'e', {{{'e', 3}}}, {{{'o', 1}, {'e', 2}}}, {2}, {1, 1}, false},
        {"in both lists, weapon reaches 0", 'e', {{{'e', 1}}}, {{{'e', 4}}}, {0}, {3}, true},
        {"in both lists, armor reaches 0", 'e', {{{'e', 4}}}, {{{'e', 1}}}, {3}, {0}, true},
        {"in both lists, both reach 0, deleted once", 'e', {{{'e', 1}}}, {{{'e', 1}}}, {0}, {0}, true},
        {"twice in one list, first only", 'e', {{{'e', 2}, {'e', 2}}}, {}, {1, 2}, {}, false},
        {"twice in one list, first reaches 0", 'e', {{{'e', 1}, {'e', 1}}}, {}, {0, 1}, {}, true},
        {"not listed", 'e', {{{'o', 1}}}, {{{'o', 1}}}, {1}, {1}, false},
        {"only beyond the lists' counts", 'e', {{{'o', 1}}, {{'e', 1}}}, {{}, {{'e', 1}}}, {1, 1}, {1}, false},
        {"identifier below 0xFF000000, listed", 'f', {{{'f', 1}}}, {{{'f', 1}}}, {1}, {1}, false},
        {"identifier 0xFF000000, the first made during play", 'r', {{{'r', 1}}}, {}, {0}, {}, true},
        {"None", 0, {{{'e', 1}}}, {{{'e', 1}}}, {1}, {1}, false},
        {"a light is no enchantment", 'l', {{{'l', 1}}}, {{{'l', 1}}}, {1}, {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 'r' sits on the lowest run-time identifier, 0xFF000000, and 'f' one below it, which pins
        // the limit from both sides.
        const std::map<char, std::uint8_t*> forms{
            {'e', Enchantment(0xFF000010)},
            {'o', Enchantment(0xFF000020)},
            {'f', Enchantment(0xFEFFFFFF)},
            {'r', Enchantment(0xFF000000)},
            {'l', host.NewForm(kLight, 0x40, 0xFF000030)},
        };
        // Turns the letters into this case's addresses. A letter missing from the map throws
        // instead of passing null.
        auto list = [&](const Layout& layout) {
            List out;
            for (const Ref& r : layout.counted) out.counted.push_back({forms.at(r.form), r.refCount});
            for (const Ref& r : layout.uncounted) out.uncounted.push_back({forms.at(r.form), r.refCount});
            return out;
        };
        const List weaponList = list(c.weapon), armorList = list(c.armor);
        std::uint8_t* weapon = Lay(manager, kWeaponList, weaponList);
        std::uint8_t* armor = Lay(manager, kArmorList, armorList);
        const std::vector<std::uint32_t> headerBefore = ManagerWords();
        // Snapshots are taken once the blocks are filled, so they hold the counts from before the
        // call.
        const testhost::Snapshot weaponBefore = host.Snap(weapon), armorBefore = host.Snap(armor);
        // Forgets the calls of the cases before, which would otherwise be counted as deletions of
        // this one.
        host.ClearCalls();

        Set("DeletePersistentEnch", {c.argument ? Obj(forms.at(c.argument)) : None()});

        // Giving up a reference changes a number inside an entry. The entry stays in its list even
        // at 0, so the block pointers and list counts must not move.
        EXPECT_EQ(ManagerWords(), headerBefore);
        // Only the count words of the entries whose count moved change.
        auto check = [&](const char* which, const std::uint8_t* block, const testhost::Snapshot& before,
                         const List& listed, const std::vector<std::int32_t>& after) {
            SCOPED_TRACE(which);
            std::vector<long> changed;
            std::size_t i = 0;
            for (const auto* part : {&listed.counted, &listed.uncounted})
                for (const Entry& entry : *part) {
                    EXPECT_EQ(RefCount(block, i), after.at(i)) << "entry " << i;
                    const long at = static_cast<long>(kEntrySize * i + kEntryRefs);
                    // Lists the offsets of the bytes that differ, lowest byte first as in memory.
                    // From 2 to 1 only the first byte changes; from 0 to -1 all four do. Comparing
                    // this with the host's list also catches writes to the enchantment pointers or
                    // to the wrong entry.
                    for (long b = 0; b < 4; ++b)
                        if (((entry.refCount ^ after.at(i)) >> (8 * b)) & 0xFF) changed.push_back(at + b);
                    ++i;
                }
            EXPECT_EQ(host.Changed(block, before), changed);
        };
        check("weapon list", weapon, weaponBefore, weaponList, c.weaponAfter);
        check("armor list", armor, armorBefore, armorList, c.armorAfter);
        // Requires exactly one deletion, of the form passed, or none at all.
        EXPECT_EQ(DeletedForms(),
                  c.deletes ? std::vector<std::uint64_t>{Word(forms.at(c.argument))} : std::vector<std::uint64_t>{});
    }
}

TEST_F(Enchantments, DeletePersistentDeletesAnyFormButNone) {
    struct Case {
        const char* name;
        std::uint32_t formType;
        std::uint32_t formId;
    };
    // Unlike DeletePersistentEnch, this one looks at neither the form's type nor its identifier,
    // so a light from a file and a form with identifier 0 are passed on too.
    const Case cases[] = {
        {"a run-time enchantment", kEnchantment, 0xFF000123},
        {"a light from a file", kLight, 0x00012345},
        {"a form of identifier 0", kForm, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t* form = host.NewForm(c.formType, 0x40, c.formId);
        const testhost::Snapshot before = host.Snap(form);
        host.ClearCalls();
        Set("DeletePersistent", {Obj(form)});
        EXPECT_EQ(DeletedForms(), std::vector<std::uint64_t>{Word(form)});
        // The form goes to the manager as it is, with none of its bytes changed.
        EXPECT_EQ(host.Changed(form, before), kNothing);
    }
    // Without this the deletion from the last case would still be counted.
    host.ClearCalls();
    Set("DeletePersistent", {None()});
    EXPECT_EQ(host.CountCalls(kDeleteForm), 0u);
}
}  // namespace
