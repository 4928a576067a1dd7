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

struct Row {
    const char* name;
    std::uint64_t product;
    std::uint64_t witness;
};

void ExpectRows(std::initializer_list<Row> rows) {
    for (const Row& r : rows) EXPECT_EQ(r.product, r.witness) << r.name;
}

// The tests' address of the name, as hexadecimal text; "none" when the tests have none.
std::string Hex(std::uintptr_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
    return text;
}
template <std::size_t N>
std::string Witness(const sim::NamedAddress (&table)[N], const std::string& name) {
    for (const sim::NamedAddress& row : table)
        if (name == row.name) return Hex(row.address);
    return "none";
}

TEST(ProductFacts, FixedAddressesAreTheTestsOwn) {
    namespace a = host::addr;
    const sim::NamedAddress routines[] = {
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
    for (const sim::NamedAddress& r : routines)
        EXPECT_EQ(Hex(r.address), Witness(sim::kRoutineAddresses, r.name)) << r.name;
    EXPECT_EQ(std::size(routines), std::size(host::kRoutineAddresses));
    EXPECT_EQ(std::size(sim::kRoutineAddresses), std::size(host::kRoutineAddresses));

    const sim::NamedAddress data[] = {
        {"Heap", a::kHeap},
        {"PersistentFormManager", a::kPersistentFormManager},
        {"ScriptVMSingleton", a::kScriptVMSingleton},
        {"HandlePolicySingleton", a::kHandlePolicySingleton},
        {"TESFormTypeRecord", a::kTESFormTypeRecord},
        {"MovementTypeFormTypeRecord", a::kMovementTypeFormTypeRecord},
    };
    for (const sim::NamedAddress& r : data) EXPECT_EQ(Hex(r.address), Witness(sim::kDataAddresses, r.name)) << r.name;
    EXPECT_EQ(std::size(sim::kDataAddresses), std::size(host::kDataAddresses));
    EXPECT_EQ(host::kSupportedHostVersion, sim::kSupportedHostVersion);
}

TEST(ProductFacts, VirtualSlotsAreTheTestsOwn) {
    auto slot = [](std::size_t offset) { return static_cast<std::uint64_t>(offset / sizeof(void*)); };
    ExpectRows({
        {"registry ClassInfoForType", slot(offsetof(ScriptRegistryVtbl, classInfoForType)), sim::registry_slot::kClassInfoForType},
        {"registry FormTypeOfClass", slot(offsetof(ScriptRegistryVtbl, formTypeOfClass)), sim::registry_slot::kFormTypeOfClass},
        {"registry CreateObject", slot(offsetof(ScriptRegistryVtbl, createObject)), sim::registry_slot::kCreateObject},
        {"registry AddFunction", slot(offsetof(ScriptRegistryVtbl, addFunction)), sim::registry_slot::kAddFunction},
        {"registry ApplyFunctionFlags", slot(offsetof(ScriptRegistryVtbl, applyFunctionFlags)),
         sim::registry_slot::kApplyFunctionFlags},
        {"registry FindBoundObject", slot(offsetof(ScriptRegistryVtbl, findBoundObject)), sim::registry_slot::kFindBoundObject},
        {"registry HandlePolicyOf", slot(offsetof(ScriptRegistryVtbl, handlePolicyOf)), sim::registry_slot::kHandlePolicyOf},
        {"registry BindPolicyOf", slot(offsetof(ScriptRegistryVtbl, bindPolicyOf)), sim::registry_slot::kBindPolicyOf},
        {"registry slots", kScriptRegistrySlots, sim::registry_slot::kCount},
        {"policy IsHandleOfType", slot(offsetof(HandlePolicyVtbl, isHandleOfType)), sim::policy_slot::kIsHandleOfType},
        {"policy IsHandleValid", slot(offsetof(HandlePolicyVtbl, isHandleValid)), sim::policy_slot::kIsHandleValid},
        {"policy InvalidHandle", slot(offsetof(HandlePolicyVtbl, invalidHandle)), sim::policy_slot::kInvalidHandle},
        {"policy MakeHandle", slot(offsetof(HandlePolicyVtbl, makeHandle)), sim::policy_slot::kMakeHandle},
        {"policy ResolveHandle", slot(offsetof(HandlePolicyVtbl, resolveHandle)), sim::policy_slot::kResolveHandle},
        {"policy RetainHandle", slot(offsetof(HandlePolicyVtbl, retainHandle)), sim::policy_slot::kRetainHandle},
        {"policy ReleaseHandle", slot(offsetof(HandlePolicyVtbl, releaseHandle)), sim::policy_slot::kReleaseHandle},
        {"policy slots", kHandlePolicySlots, sim::policy_slot::kCount},
    });
}

TEST(ProductFacts, RecordLayoutsAreTheTestsOwn) {
    ExpectRows({
        {"cell payload", offsetof(ScriptValue, payload), sim::cell_at::kPayload},
        {"cell size", sizeof(ScriptValue), sim::cell_at::kSize},
        {"text reference size", sizeof(StringCache::Ref), sim::kStringRefSize},
        {"class info name", offsetof(ScriptClassInfo, name), sim::class_info_at::kName},
        {"identity class info", offsetof(ScriptObjectIdentity, classInfo), sim::identity_at::kClassInfo},
        {"identity handle", offsetof(ScriptObjectIdentity, handle), sim::identity_at::kHandle},
        {"identity lock word", offsetof(ScriptObjectIdentity, lockWord), sim::identity_at::kLockWord},
        {"identity lock bit", kIdentityLockBit, sim::identity_at::kLockBit},
        {"array count", offsetof(ScriptArrayObject, count), sim::array_at::kCount},
        {"array elements", offsetof(ScriptArrayObject, elements), sim::array_at::kElements},
        {"frame arguments", offsetof(CallFrame, arguments), sim::kFrameArgumentsAt},
        {"VM registry", offsetof(ScriptVM, registry), sim::kVMRegistryAt},
        {"loader host version", offsetof(LoaderRecord, hostVersion), sim::loader_at::kHostVersion},
        {"loader editor flag", offsetof(LoaderRecord, editorFlag), sim::loader_at::kEditorFlag},
        {"loader interface request", offsetof(LoaderRecord, requestInterface), sim::loader_at::kRequestInterface},
        {"loader plugin handle request", offsetof(LoaderRecord, requestPluginHandle),
         sim::loader_at::kRequestPluginHandle},
        {"registration interface id", ScriptRegistrationInterface::kId, sim::loader_at::kRegistrationInterfaceId},
        {"registration callback", offsetof(ScriptRegistrationInterface, addRegistrationCallback),
         sim::loader_at::kAddRegistrationCallback},
        {"identity record name", offsetof(PluginIdentity, name), sim::identity_record_at::kName},
        {"identity record plugin version", offsetof(PluginIdentity, pluginVersion),
         sim::identity_record_at::kPluginVersion},
        {"weapon enchantments", offsetof(PersistentFormManager, weaponEnchantments), sim::manager_at::kWeaponList},
        {"weapon enchantment count", offsetof(PersistentFormManager, weaponEnchantments.count),
         sim::manager_at::kWeaponCount},
        {"armor enchantments", offsetof(PersistentFormManager, armorEnchantments), sim::manager_at::kArmorList},
        {"armor enchantment count", offsetof(PersistentFormManager, armorEnchantments.count),
         sim::manager_at::kArmorCount},
        {"enchantment entry count", offsetof(PersistentFormManager::EnchantmentEntry, refCount),
         sim::manager_at::kEntryRefs},
    });
}

TEST(ProductFacts, FormTypeCodesAreTheTestsOwn) {
    namespace c = sim::form_code;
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
