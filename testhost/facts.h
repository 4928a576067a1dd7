#pragma once
// The host's raw facts as the tests and the simulated host know them: form
// type codes, record offsets and sizes, virtual slot numbers, fixed
// addresses, the supported host version, and raw readers and writers of
// record words. Written out here apart from host/, so that a wrong number in
// the plugin's own headers shows in a test instead of being taken over by it;
// tests/host_facts_unit/ sets the two side by side.
//
// What testhost/ takes from host/, and why (no address, offset or slot):
// - host/abi.h: the calling-convention attributes (HOST_MEMBER, HOST_CDECL);
// - host/script_vm.h: the names of the VM's types that cross between the tests
//   and the plugin (ScriptValue as an 8-byte cell, whose size is checked
//   against cell_at::kSize, and pointers to class infos, identities, arrays,
//   function objects, the registry and the policy), so that tests hand the
//   plugin's own types to it; their fields are read by the offsets here
//   (testhost/vm_records.h);
// - host/loader.h: the names of the loader's record types in the plugin's
//   entry points; the records are written by loader_at.

#include <bit>
#include <cstdint>
#include <cstring>

namespace testhost {

// The one host version the plugin accepts, as the loader reports it.
inline constexpr std::uint32_t kSupportedHostVersion = 0x09200000;

// Form type codes of the classes the script functions take or return.
namespace form_code {
inline constexpr std::uint32_t kForm = 0x00, kSound = 0x0F, kMagicEffect = 0x12, kEnchantment = 0x15,
                               kSpell = 0x16, kArmor = 0x1A, kLight = 0x1F, kLeveledItem = 0x35, kWeather = 0x36,
                               kPerk = 0x5C, kSoundDescriptor = 0x80;
}  // namespace form_code

// Script value type words of the basic kinds; a class's type word is its
// class info's address, with bit 0 set for an array of the class.
namespace type_code {
inline constexpr std::uint32_t kNone = 0, kObject = 1, kString = 2, kInt = 3, kFloat = 4, kBool = 5,
                               kObjectArray = 11, kStringArray = 12, kIntArray = 13, kFloatArray = 14,
                               kBoolArray = 15, kLastBasic = 15, kArrayOfClassBit = 1;
}  // namespace type_code

// Record layouts: byte offsets of the words the plugin reads or writes, and
// record sizes that end right after the last such word, so that a stray write
// past it lands in the simulated host's guard bytes.
namespace form_at {
inline constexpr std::uint32_t kFormId = 0x0C;
inline constexpr std::uint32_t kSize = 0x10;  // a form read for nothing but its identifier
inline constexpr std::uint32_t kFirstRuntimeId = 0xFF000000;  // forms made while the game runs: from here up
}  // namespace form_at

namespace spell_at {
inline constexpr std::uint32_t kEffectList = 0x34;   // pointer to the entry pointers
inline constexpr std::uint32_t kEffectCount = 0x3C;
inline constexpr std::uint32_t kMergeFlag = 0x40;    // non-zero in any source: set in the merged target
inline constexpr std::uint32_t kMagickaCost = 0x6C;  // the data block runs from here to kPerk
inline constexpr std::uint32_t kUntouched70 = 0x70;  // inside the data block, never written
inline constexpr std::uint32_t kSpellType = 0x74;
inline constexpr std::uint32_t kCastTime = 0x78;     // a float
inline constexpr std::uint32_t kCastType = 0x7C;
inline constexpr std::uint32_t kDelivery = 0x80;
inline constexpr std::uint32_t kChargeTime = 0x84;   // a float
inline constexpr std::uint32_t kUnk1C = 0x88;        // what GetSpellUnk1C answers
inline constexpr std::uint32_t kPerk = 0x8C;
inline constexpr std::uint32_t kSize = 0x90;
}  // namespace spell_at

// One effect entry of a spell's effect list.
namespace entry_at {
inline constexpr std::uint32_t kMagnitude = 0x00;  // a float
inline constexpr std::uint32_t kArea = 0x04;
inline constexpr std::uint32_t kDuration = 0x08;
inline constexpr std::uint32_t kEffect = 0x0C;     // the magic effect, or null
inline constexpr std::uint32_t kCost = 0x10;       // a float
inline constexpr std::uint32_t kCarried = 0x14;    // copied by merging, never read
inline constexpr std::uint32_t kSize = 0x18;
}  // namespace entry_at

// A magic effect: the words merging decides by, and its sound list of
// 8-byte {key, sound} entries.
namespace effect_at {
inline constexpr std::uint32_t kCostFlags = 0x08;         // 0x400: magnitude, 0x200: duration outside the cost
inline constexpr std::uint32_t kExtraFactorFlags = 0x38;  // 0x2: the extra factor only for some codes
inline constexpr std::uint32_t kPlainnessCode = 0x44;     // 18 to 22: the merge is not plain
inline constexpr std::uint32_t kExtraFactorCode = 0x78;   // the codes the restricted factor applies to
inline constexpr std::uint32_t kExtraFactorGate = 0x88;   // 1: the extra factor may apply at all
inline constexpr std::uint32_t kSoundList = 0xD8;
inline constexpr std::uint32_t kSoundCount = 0xE0;
inline constexpr std::uint32_t kSize = 0xE4;
inline constexpr std::uint32_t kSoundEntrySize = 8;
inline constexpr std::uint32_t kMagnitudeOutsideCost = 0x400, kDurationOutsideCost = 0x200,
                               kExtraFactorRestricted = 0x2;
}  // namespace effect_at

namespace sound_at {
inline constexpr std::uint32_t kDescriptor = 0x20;
inline constexpr std::uint32_t kSize = 0x24;
}  // namespace sound_at

namespace armor_at {
inline constexpr std::uint32_t kTemplate = 0x120;
inline constexpr std::uint32_t kSize = 0x124;
}  // namespace armor_at

// A light: eleven channel words; +0x8C, +0x90, +0xA0 and +0xA4 have none.
namespace light_at {
inline constexpr std::uint32_t kDuration = 0x78;  // channel 0
inline constexpr std::uint32_t kRadius = 0x7C;    // channel 1
inline constexpr std::uint32_t kChannels[] = {0x78, 0x7C, 0x80, 0x84, 0x88, 0x94, 0x98, 0x9C, 0xA8, 0xAC, 0xB0};
inline constexpr std::uint32_t kSize = 0xB4;
}  // namespace light_at

// A weather: thirteen channels of 1, 2 and 4 bytes from +0x558 to +0x56C.
namespace weather_at {
struct Channel {
    std::uint32_t offset;
    std::uint32_t bytes;
};
inline constexpr Channel kChannels[] = {
    {0x558, 1}, {0x559, 1}, {0x55A, 1}, {0x55B, 1}, {0x55C, 1}, {0x55D, 1}, {0x55E, 2},
    {0x560, 4}, {0x564, 4}, {0x568, 1}, {0x569, 1}, {0x56A, 1}, {0x56B, 1},
};
inline constexpr std::uint32_t kFirst = 0x558;
inline constexpr std::uint32_t kSize = 0x56C;
}  // namespace weather_at

// A leveled-item list and its 12-byte entries.
namespace leveled_at {
inline constexpr std::uint32_t kEntries = 0x24;
inline constexpr std::uint32_t kEntryCount = 0x2A;  // one byte
inline constexpr std::uint32_t kSize = 0x2C;
inline constexpr std::uint32_t kEntrySize = 12;
inline constexpr std::uint32_t kEntryItemCount = 0x04;  // 16 bits
}  // namespace leveled_at

// The movement type behind a form: a table of eleven floats at +0x18, row r
// and column c at +0x18 + 8r + 4c.
namespace movement_at {
inline constexpr std::uint32_t kTable = 0x18;
inline constexpr std::uint32_t kFloats = 11;
inline constexpr std::uint32_t kSize = 0x44;
}  // namespace movement_at

// The persistent-form manager's two enchantment lists of 8-byte
// {enchantment, reference count} entries.
namespace manager_at {
inline constexpr std::uint32_t kWeaponList = 0x04;
inline constexpr std::uint32_t kWeaponCount = 0x0C;
inline constexpr std::uint32_t kArmorList = 0x10;
inline constexpr std::uint32_t kArmorCount = 0x18;
inline constexpr std::uint32_t kEntrySize = 8;
inline constexpr std::uint32_t kEntryRefs = 0x04;
inline constexpr std::uint32_t kSize = 0x1C;
}  // namespace manager_at

// Script objects (identities), class infos and arrays of the VM.
namespace identity_at {
inline constexpr std::uint32_t kClassInfo = 0x04;
inline constexpr std::uint32_t kHandle = 0x10;
inline constexpr std::uint32_t kLockWord = 0x18;  // count in bits 0..30, lock in bit 31
inline constexpr std::uint32_t kLockBit = 0x80000000;
inline constexpr std::uint32_t kSize = 0x20;
}  // namespace identity_at
namespace class_info_at {
inline constexpr std::uint32_t kRefCount = 0x00;
inline constexpr std::uint32_t kName = 0x04;
inline constexpr std::uint32_t kSize = 0x10;
}  // namespace class_info_at
namespace array_at {
inline constexpr std::uint32_t kRefCount = 0x00;
inline constexpr std::uint32_t kCount = 0x08;
inline constexpr std::uint32_t kElements = 0x14;  // 8-byte value cells
}  // namespace array_at

// A native function object as the host builds and reads it (52 bytes).
namespace function_at {
inline constexpr std::uint32_t kHostWord04 = 0x04, kName = 0x08, kClassName = 0x0C, kAuxName = 0x10,
                               kResultType = 0x14, kParams = 0x18, kHostHalf1C = 0x1C, kParamCount = 0x1E,
                               kIsGlobal = 0x20, kFlagByte = 0x21, kHostHalf22 = 0x22, kReservedWord = 0x24,
                               kAuxName2 = 0x28, kCallback = 0x2C, kPassesContext = 0x30, kSize = 52;
inline constexpr std::uint32_t kParamEntrySize = 8, kParamType = 4;  // the type word of parameter i at 8i + 4
inline constexpr std::uint32_t kSlots = 23, kDispatchSlot = 22;       // its virtual table's thiscall slots
}  // namespace function_at

// The identity record the plugin fills at query time.
namespace identity_record_at {
inline constexpr std::uint32_t kVersion = 0x00, kName = 0x04, kPluginVersion = 0x08;
}  // namespace identity_record_at

// A value cell: its type word and its payload word.
namespace cell_at {
inline constexpr std::uint32_t kType = 0x00, kPayload = 0x04, kSize = 8;
}  // namespace cell_at

// An interned text reference is one word, the text's address. A call frame's
// first word is its argument list.
inline constexpr std::uint32_t kStringRefSize = 4;
inline constexpr std::uint32_t kFrameArgumentsAt = 0x00;

// The loader's records: the one passed to both entry points, and interface
// record number 2 (script registration).
namespace loader_at {
inline constexpr std::uint32_t kHostVersion = 0x04, kEditorFlag = 0x0C, kRequestInterface = 0x10,
                               kRequestPluginHandle = 0x14, kSize = 0x18;
inline constexpr std::uint32_t kRegistrationInterfaceId = 2;
inline constexpr std::uint32_t kAddRegistrationCallback = 0x04, kRegistrationSize = 0x08;
}  // namespace loader_at

// Virtual slots the plugin may call, by number; every other slot traps.
namespace registry_slot {
inline constexpr std::uint32_t kClassInfoForType = 10, kFormTypeOfClass = 13, kCreateObject = 20,
                               kAddFunction = 23, kApplyFunctionFlags = 25, kFindBoundObject = 27,
                               kHandlePolicyOf = 44, kBindPolicyOf = 46, kCount = 47;
}  // namespace registry_slot
namespace policy_slot {
inline constexpr std::uint32_t kIsHandleOfType = 1, kIsHandleValid = 2, kInvalidHandle = 3, kMakeHandle = 4,
                               kResolveHandle = 8, kRetainHandle = 9, kReleaseHandle = 10, kCount = 11;
}  // namespace policy_slot

// The game's fixed addresses, written out apart from the plugin's own list:
// the simulated host installs every routine, word and type record here, so a
// plugin whose address is wrong calls or reads something that is not there.
namespace address {
// Member routines (thiscall) and the one plain C routine (the cast).
inline constexpr std::uintptr_t kHeapAllocate = 0x00A48D60;
inline constexpr std::uintptr_t kHeapFree = 0x00A487B0;
inline constexpr std::uintptr_t kStringRefConstruct = 0x00A511C0;
inline constexpr std::uintptr_t kStringRefAssign = 0x00A51210;
inline constexpr std::uintptr_t kDynamicCast = 0x00F51DAE;
inline constexpr std::uintptr_t kPersistentFormDelete = 0x0068A1B0;
inline constexpr std::uintptr_t kScriptValueRelease = 0x00C328E0;
inline constexpr std::uintptr_t kScriptValueCopy = 0x00C329E0;
inline constexpr std::uintptr_t kBindIdentityToHandle = 0x00C2BCD0;
inline constexpr std::uintptr_t kScriptClassInfoDestruct = 0x00C34ED0;
inline constexpr std::uintptr_t kScriptIdentityDestruct = 0x00C30E90;
inline constexpr std::uintptr_t kNativeFunctionInit = 0x00C46C00;
inline constexpr std::uintptr_t kNativeFunctionRelease = 0x00C46AD0;
inline constexpr std::uintptr_t kNativeEntryA = 0x00C46F50;
inline constexpr std::uintptr_t kNativeEntryB = 0x00C46CB0;
inline constexpr std::uintptr_t kNativeEntryC = 0x00C46B10;
inline constexpr std::uintptr_t kNativeEntryD = 0x00C46F60;
inline constexpr std::uintptr_t kArgBaseIndex = 0x00C3A620;
inline constexpr std::uintptr_t kArgValueAt = 0x00C3AC40;
// The heap object itself; words holding the persistent-form manager, the
// script VM (its registry at +0x100) and the handle policy; the run-time type
// records the movement-type cast is given.
inline constexpr std::uintptr_t kHeap = 0x01B418B0;
inline constexpr std::uintptr_t kManagerWord = 0x012E3300;
inline constexpr std::uintptr_t kScriptVMWord = 0x012E568C;
inline constexpr std::uintptr_t kHandlePolicyWord = 0x01BA7008;
inline constexpr std::uintptr_t kFormTypeRecord = 0x0123B000;
inline constexpr std::uintptr_t kMovementTypeRecord = 0x01256CA8;
}  // namespace address
inline constexpr std::uint32_t kVMRegistryAt = 0x100;
inline constexpr std::uint32_t kVMSize = 0x104;
// The type records' contents: the names the game's run-time type information gives.
inline constexpr char kFormTypeName[] = ".?AVTESForm@@";
inline constexpr char kMovementTypeName[] = ".?AVBGSMovementType@@";

// Every fixed address by name, for a check that the plugin's list agrees.
struct NamedAddress {
    const char* name;
    std::uintptr_t address;
};
inline constexpr NamedAddress kRoutineAddresses[] = {
    {"HeapAllocate", address::kHeapAllocate},
    {"HeapFree", address::kHeapFree},
    {"StringRefConstruct", address::kStringRefConstruct},
    {"StringRefAssign", address::kStringRefAssign},
    {"DynamicCast", address::kDynamicCast},
    {"PersistentFormDelete", address::kPersistentFormDelete},
    {"ScriptValueRelease", address::kScriptValueRelease},
    {"ScriptValueCopy", address::kScriptValueCopy},
    {"BindIdentityToHandle", address::kBindIdentityToHandle},
    {"ScriptClassInfoDestruct", address::kScriptClassInfoDestruct},
    {"ScriptIdentityDestruct", address::kScriptIdentityDestruct},
    {"NativeFunctionInit", address::kNativeFunctionInit},
    {"NativeFunctionRelease", address::kNativeFunctionRelease},
    {"NativeEntryA", address::kNativeEntryA},
    {"NativeEntryB", address::kNativeEntryB},
    {"NativeEntryC", address::kNativeEntryC},
    {"NativeEntryD", address::kNativeEntryD},
    {"ArgBaseIndex", address::kArgBaseIndex},
    {"ArgValueAt", address::kArgValueAt},
};
inline constexpr NamedAddress kDataAddresses[] = {
    {"Heap", address::kHeap},
    {"PersistentFormManager", address::kManagerWord},
    {"ScriptVMSingleton", address::kScriptVMWord},
    {"HandlePolicySingleton", address::kHandlePolicyWord},
    {"TESFormTypeRecord", address::kFormTypeRecord},
    {"MovementTypeFormTypeRecord", address::kMovementTypeRecord},
};
// The most bytes the host keeps at one data address (a type record's name).
inline constexpr std::uint32_t kLongestDataBytes = sizeof kMovementTypeName;

// ---- raw access to record words at byte offsets

inline std::uint32_t U32(const void* record, std::uint32_t offset) {
    std::uint32_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, 4);
    return v;
}
inline std::uint16_t U16(const void* record, std::uint32_t offset) {
    std::uint16_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, 2);
    return v;
}
inline std::uint8_t U8(const void* record, std::uint32_t offset) {
    return static_cast<const std::uint8_t*>(record)[offset];
}
inline std::uint64_t U64(const void* record, std::uint32_t offset) {
    std::uint64_t v;
    std::memcpy(&v, static_cast<const std::uint8_t*>(record) + offset, 8);
    return v;
}
inline void PutU16(void* record, std::uint32_t offset, std::uint16_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 2);
}
inline void PutU32(void* record, std::uint32_t offset, std::uint32_t v) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &v, 4);
}
inline float F32(const void* record, std::uint32_t offset) { return std::bit_cast<float>(U32(record, offset)); }
inline void PutF32(void* record, std::uint32_t offset, float v) { PutU32(record, offset, std::bit_cast<std::uint32_t>(v)); }
// A 32-bit address as the host stores it.
inline std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }
inline void PutPtr(void* record, std::uint32_t offset, const void* p) { PutU32(record, offset, Word(p)); }
inline void* Ptr(const void* record, std::uint32_t offset) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(U32(record, offset)));
}
// The same, typed as the bytes of a record.
inline std::uint8_t* BytesAt(const void* record, std::uint32_t offset) { return static_cast<std::uint8_t*>(Ptr(record, offset)); }
inline std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace testhost

// ---- Words velko-host (simulator/) builds that the checks above never read:
// the rest of the records a scenario declares, from the same facts.

namespace testhost {

// One {key, sound} entry of a magic effect's sound list.
namespace sound_entry_at {
inline constexpr std::uint32_t kKey = 0x00;
inline constexpr std::uint32_t kSound = 0x04;
}  // namespace sound_entry_at

// One {enchantment, reference count} entry of the persistent-form manager's lists.
namespace manager_entry_at {
inline constexpr std::uint32_t kEnchantment = 0x00;
inline constexpr std::uint32_t kRefs = 0x04;
}  // namespace manager_entry_at

}  // namespace testhost
