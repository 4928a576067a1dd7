#pragma once
// Fixed addresses of the one host version the plugin accepts. Nothing outside
// host/ names an address; when the host version changes, this file changes.

#include <cstdint>

namespace host {

inline constexpr std::uint32_t kSupportedHostVersion = 0x09200000;

namespace addr {
// Member routines (thiscall) and the one plain C routine.
inline constexpr std::uintptr_t kHeapAllocate = 0x00A48D60;
inline constexpr std::uintptr_t kHeapFree = 0x00A487B0;
inline constexpr std::uintptr_t kStringRefConstruct = 0x00A511C0;
inline constexpr std::uintptr_t kStringRefAssign = 0x00A51210;
inline constexpr std::uintptr_t kDynamicCast = 0x00F51DAE;  // plain C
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

// Host objects and words.
inline constexpr std::uintptr_t kHeap = 0x01B418B0;                   // the heap object itself
inline constexpr std::uintptr_t kPersistentFormManager = 0x012E3300;  // word: manager address
inline constexpr std::uintptr_t kScriptVMSingleton = 0x012E568C;      // word: script VM address
inline constexpr std::uintptr_t kHandlePolicySingleton = 0x01BA7008;  // word: handle policy address
inline constexpr std::uintptr_t kTESFormTypeRecord = 0x0123B000;
inline constexpr std::uintptr_t kMovementTypeFormTypeRecord = 0x01256CA8;
}  // namespace addr

// Every fixed address, for a host (real or simulated) that must own them all.
inline constexpr std::uintptr_t kRoutineAddresses[] = {
    addr::kHeapAllocate,        addr::kHeapFree,
    addr::kStringRefConstruct,  addr::kStringRefAssign,
    addr::kDynamicCast,         addr::kPersistentFormDelete,
    addr::kScriptValueRelease,  addr::kScriptValueCopy,
    addr::kBindIdentityToHandle, addr::kScriptClassInfoDestruct,
    addr::kScriptIdentityDestruct, addr::kNativeFunctionInit,
    addr::kNativeFunctionRelease, addr::kNativeEntryA,
    addr::kNativeEntryB,        addr::kNativeEntryC,
    addr::kNativeEntryD,        addr::kArgBaseIndex,
    addr::kArgValueAt,
};
inline constexpr std::uintptr_t kDataAddresses[] = {
    addr::kHeap, addr::kPersistentFormManager, addr::kScriptVMSingleton,
    addr::kHandlePolicySingleton, addr::kTESFormTypeRecord, addr::kMovementTypeFormTypeRecord,
};

}  // namespace host
