// The plugin's view of the host beside the tests' own: every fixed address,
// virtual slot, record offset and form type code the plugin's host/ headers
// name must equal the one the simulated host is built from (testhost/facts.h).
// The simulated host never reads the plugin's numbers, so a wrong one fails
// the tests that drive the plugin too; this table names it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/addresses.h"
#include "host/form_type.h"
#include "host/loader.h"
#include "host/persistent_forms.h"
#include "host/script_vm.h"
#include "testhost/facts.h"

namespace {

// One comparison. Both numbers are widened to 64 bits so that byte offsets, sizes, slot indexes, a
// lock bit and type codes can share one table type; the name only labels a failure.
struct Row {
    const char* name;
    std::uint64_t product;
    // The value from testhost/facts.h. Taking it from a host/ header instead would compare the
    // plugin's number with itself, and the row would pass whatever that number is.
    std::uint64_t witness;
};

// EXPECT_EQ is non-fatal, so one wrong row does not hide the rows after it: a struct member that
// moved is reported together with the later listed members it pushed along.
void ExpectRows(std::initializer_list<Row> rows) {
    for (const Row& r : rows) EXPECT_EQ(r.product, r.witness) << r.name;
}

// The tests' address of the name, as hexadecimal text; "none" when the tests have none.
std::string Hex(std::uintptr_t address) {
    // Room for "0x", eight digits and the terminator, 11 bytes in all. The zero padding gives both
    // sides of a comparison the same width: 0x401000 becomes "0x00401000".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
    return text;
}
// N is deduced from the array, so a table is passed without a separate count. Because name is a
// std::string, the comparison in the loop is one of text, not of pointers. If a name stood in the
// table twice, the first row would win.
template <std::size_t N>
std::string Witness(const testhost::NamedAddress (&table)[N], const std::string& name) {
    for (const testhost::NamedAddress& row : table)
        if (name == row.name) return Hex(row.address);
    // Hex results begin with "0x", so this text can equal none of them: a name that the tests'
    // table lacks fails as a mismatch instead of being skipped.
    return "none";
}

// Two kinds of check work together here. Lookups by name compare the addresses themselves, and the
// size checks catch entries that no lookup asks for.
TEST(ProductFacts, FixedAddressesAreTheTestsOwn) {
    namespace a = host::addr;
    // NamedAddress serves here only as a pair of name and number; the addresses are the plugin's,
    // from host::addr. Each name is the lookup key and must be spelled as in
    // testhost::kRoutineAddresses, otherwise Witness answers "none".
    const testhost::NamedAddress routines[] = {
        {"HeapAllocate", a::kHeapAllocate},
        {"HeapFree", a::kHeapFree},
        {"StringRefConstruct", a::kStringRefConstruct},
        {"StringRefAssign", a::kStringRefAssign},
        {"DynamicCast", a::kDynamicCast},
        {"PersistentFormDelete", a::kPersistentFormDelete},
        {"ScriptValueRelease", a::kScriptValueRelease},
        {"ScriptValueCopy", a::kScriptValueCopy},
        {"BindIdentityToHandle", a::kBindIdentityToHandle},
        {"ScriptClassInfoDestruct", a::kScriptClassInfoDestruct},
        {"ScriptIdentityDestruct", a::kScriptIdentityDestruct},
        {"NativeFunctionInit", a::kNativeFunctionInit},
        {"NativeFunctionRelease", a::kNativeFunctionRelease},
        {"NativeEntryA", a::kNativeEntryA},
        {"NativeEntryB", a::kNativeEntryB},
        {"NativeEntryC", a::kNativeEntryC},
        {"NativeEntryD", a::kNativeEntryD},
        {"ArgBaseIndex", a::kArgBaseIndex},
        {"ArgValueAt", a::kArgValueAt},
    };
    // Comparing texts rather than integers makes a failure print both addresses in hexadecimal, or
    // "none" for a missing name.
    for (const testhost::NamedAddress& r : routines)
        EXPECT_EQ(Hex(r.address), Witness(testhost::kRoutineAddresses, r.name)) << r.name;
    // The loop above sees only the names listed in this test. This check ties the list's length to
    // the plugin's own table, so a routine added there without a row here fails.
    EXPECT_EQ(std::size(routines), std::size(host::kRoutineAddresses));
    // The same guard between the two tables: an entry added on one side alone makes the counts
    // differ.
    EXPECT_EQ(std::size(testhost::kRoutineAddresses), std::size(host::kRoutineAddresses));

    // Addresses of host data rather than of routines. They are looked up in a table of their own,
    // testhost::kDataAddresses, so a row moved between the two lists would find no witness.
    const testhost::NamedAddress data[] = {
        {"Heap", a::kHeap},
        {"PersistentFormManager", a::kPersistentFormManager},
        {"ScriptVMSingleton", a::kScriptVMSingleton},
        {"HandlePolicySingleton", a::kHandlePolicySingleton},
        {"TESFormTypeRecord", a::kTESFormTypeRecord},
        {"MovementTypeFormTypeRecord", a::kMovementTypeFormTypeRecord},
    };
    for (const testhost::NamedAddress& r : data) EXPECT_EQ(Hex(r.address), Witness(testhost::kDataAddresses, r.name)) << r.name;
    EXPECT_EQ(std::size(testhost::kDataAddresses), std::size(host::kDataAddresses));
    // One version number rather than a table, so it is compared directly as an integer.
    EXPECT_EQ(host::kSupportedHostVersion, testhost::kSupportedHostVersion);
}

TEST(ProductFacts, VirtualSlotsAreTheTestsOwn) {
    // Turns a member's byte offset in a table of function pointers into its slot index. With
    // 4-byte pointers, offset 12 gives 12 / 4 = slot 3. Dividing by sizeof(void*) keeps the index
    // the same whatever the pointer size of the build.
    auto slot = [](std::size_t offset) { return static_cast<std::uint64_t>(offset / sizeof(void*)); };
    // A member inserted into or dropped from a vtable struct shifts the index of each member after
    // it, so the named rows catch changes ahead of them. A change behind the last named member
    // moves none of them, which is why the total slot counts have rows too.
    ExpectRows({
        {"registry ClassInfoForType", slot(offsetof(ScriptRegistryVtbl, classInfoForType)), testhost::registry_slot::kClassInfoForType},
        {"registry FormTypeOfClass", slot(offsetof(ScriptRegistryVtbl, formTypeOfClass)), testhost::registry_slot::kFormTypeOfClass},
        {"registry CreateObject", slot(offsetof(ScriptRegistryVtbl, createObject)), testhost::registry_slot::kCreateObject},
        {"registry AddFunction", slot(offsetof(ScriptRegistryVtbl, addFunction)), testhost::registry_slot::kAddFunction},
        {"registry ApplyFunctionFlags", slot(offsetof(ScriptRegistryVtbl, applyFunctionFlags)),
         testhost::registry_slot::kApplyFunctionFlags},
        {"registry FindBoundObject", slot(offsetof(ScriptRegistryVtbl, findBoundObject)), testhost::registry_slot::kFindBoundObject},
        {"registry HandlePolicyOf", slot(offsetof(ScriptRegistryVtbl, handlePolicyOf)), testhost::registry_slot::kHandlePolicyOf},
        {"registry BindPolicyOf", slot(offsetof(ScriptRegistryVtbl, bindPolicyOf)), testhost::registry_slot::kBindPolicyOf},
        {"registry slots", kScriptRegistrySlots, testhost::registry_slot::kCount},
        {"policy IsHandleOfType", slot(offsetof(HandlePolicyVtbl, isHandleOfType)), testhost::policy_slot::kIsHandleOfType},
        {"policy IsHandleValid", slot(offsetof(HandlePolicyVtbl, isHandleValid)), testhost::policy_slot::kIsHandleValid},
        {"policy InvalidHandle", slot(offsetof(HandlePolicyVtbl, invalidHandle)), testhost::policy_slot::kInvalidHandle},
        {"policy MakeHandle", slot(offsetof(HandlePolicyVtbl, makeHandle)), testhost::policy_slot::kMakeHandle},
        {"policy ResolveHandle", slot(offsetof(HandlePolicyVtbl, resolveHandle)), testhost::policy_slot::kResolveHandle},
        {"policy RetainHandle", slot(offsetof(HandlePolicyVtbl, retainHandle)), testhost::policy_slot::kRetainHandle},
        {"policy ReleaseHandle", slot(offsetof(HandlePolicyVtbl, releaseHandle)), testhost::policy_slot::kReleaseHandle},
        {"policy slots", kHandlePolicySlots, testhost::policy_slot::kCount},
    });
}

TEST(ProductFacts, RecordLayoutsAreTheTestsOwn) {
    // Offsets here stay in bytes, unlike the slot indexes above. Nested members such as
    // weaponEnchantments.count are measured from the start of the outer record, so their witnesses
    // must be too. The size rows catch growth at the end of a record, which shifts no member's
    // offset.
    ExpectRows({
        {"cell payload", offsetof(ScriptValue, payload), testhost::cell_at::kPayload},
        {"cell size", sizeof(ScriptValue), testhost::cell_at::kSize},
        {"text reference size", sizeof(StringCache::Ref), testhost::kStringRefSize},
        {"class info name", offsetof(ScriptClassInfo, name), testhost::class_info_at::kName},
        {"identity class info", offsetof(ScriptObjectIdentity, classInfo), testhost::identity_at::kClassInfo},
        {"identity handle", offsetof(ScriptObjectIdentity, handle), testhost::identity_at::kHandle},
        {"identity lock word", offsetof(ScriptObjectIdentity, lockWord), testhost::identity_at::kLockWord},
        {"identity lock bit", kIdentityLockBit, testhost::identity_at::kLockBit},
        {"array count", offsetof(ScriptArrayObject, count), testhost::array_at::kCount},
        {"array elements", offsetof(ScriptArrayObject, elements), testhost::array_at::kElements},
        {"frame arguments", offsetof(CallFrame, arguments), testhost::kFrameArgumentsAt},
        {"VM registry", offsetof(ScriptVM, registry), testhost::kVMRegistryAt},
        {"loader host version", offsetof(LoaderRecord, hostVersion), testhost::loader_at::kHostVersion},
        {"loader editor flag", offsetof(LoaderRecord, editorFlag), testhost::loader_at::kEditorFlag},
        {"loader interface request", offsetof(LoaderRecord, requestInterface), testhost::loader_at::kRequestInterface},
        {"loader plugin handle request", offsetof(LoaderRecord, requestPluginHandle),
         testhost::loader_at::kRequestPluginHandle},
        {"registration interface id", ScriptRegistrationInterface::kId, testhost::loader_at::kRegistrationInterfaceId},
        {"registration callback", offsetof(ScriptRegistrationInterface, addRegistrationCallback),
         testhost::loader_at::kAddRegistrationCallback},
        {"identity record name", offsetof(PluginIdentity, name), testhost::identity_record_at::kName},
        {"identity record plugin version", offsetof(PluginIdentity, pluginVersion),
         testhost::identity_record_at::kPluginVersion},
        {"weapon enchantments", offsetof(PersistentFormManager, weaponEnchantments), testhost::manager_at::kWeaponList},
        {"weapon enchantment count", offsetof(PersistentFormManager, weaponEnchantments.count),
         testhost::manager_at::kWeaponCount},
        {"armor enchantments", offsetof(PersistentFormManager, armorEnchantments), testhost::manager_at::kArmorList},
        {"armor enchantment count", offsetof(PersistentFormManager, armorEnchantments.count),
         testhost::manager_at::kArmorCount},
        {"enchantment entry count", offsetof(PersistentFormManager::EnchantmentEntry, refCount),
         testhost::manager_at::kEntryRefs},
    });
}

TEST(ProductFacts, FormTypeCodesAreTheTestsOwn) {
    namespace c = testhost::form_code;
    // The two sides name the same type differently, kTESObjectARMO against kArmor for example, so
    // the pairing written in each row is what decides which codes are compared. A new code needs a
    // row here to be covered.
    ExpectRows({
        {"Form", form_type::kTESForm, c::kForm},
        {"Sound", form_type::kTESSound, c::kSound},
        {"MagicEffect", form_type::kEffectSetting, c::kMagicEffect},
        {"Enchantment", form_type::kEnchantmentItem, c::kEnchantment},
        {"Spell", form_type::kSpellItem, c::kSpell},
        {"Armor", form_type::kTESObjectARMO, c::kArmor},
        {"Light", form_type::kTESObjectLIGH, c::kLight},
        {"LeveledItem", form_type::kTESLevItem, c::kLeveledItem},
        {"Weather", form_type::kTESWeather, c::kWeather},
        {"Perk", form_type::kBGSPerk, c::kPerk},
        {"SoundDescriptor", form_type::kBGSSoundDescriptorForm, c::kSoundDescriptor},
    });
}

}  // namespace
