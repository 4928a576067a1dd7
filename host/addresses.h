#pragma once
// Fixed addresses of the one host version the plugin accepts, each written
// once: a row of one of the two tables below. Nothing outside host/ names an
// address; when the host version changes, this file changes.
//
// From the rows follow the address constants (host::addr::kName), the lists
// of every address (host::kRoutineAddresses, host::kDataAddresses) and each
// routine's exact shape (host::routine::Name); host/routines.h makes the
// calls from the same rows.

#include <cstdint>

#include "host/abi.h"
#include "host/script_vm.h"

struct HostHeap;
struct PersistentFormManager;
struct TESForm;

namespace host {

inline constexpr std::uint32_t kSupportedHostVersion = 0x09200000;

// The host routines the plugin calls: name, address, calling convention,
// result, parameters. Every one is a thiscall member routine but the run-time
// cast, a plain C routine: (object, vfDelta, source type record, target type
// record, isReference).
#define VELKO_HOST_ROUTINES(ROW)                                                                                       \
    ROW(HeapAllocate, 0x00A48D60, HOST_MEMBER, void*, (HostHeap*, std::uint32_t size, std::uint32_t, std::uint32_t))   \
    ROW(HeapFree, 0x00A487B0, HOST_MEMBER, void, (HostHeap*, void* block, std::uint32_t))                              \
    ROW(StringRefConstruct, 0x00A511C0, HOST_MEMBER, StringCache::Ref*, (StringCache::Ref*, const char* text))         \
    ROW(StringRefAssign, 0x00A51210, HOST_MEMBER, StringCache::Ref*, (StringCache::Ref*, const char* text))            \
    ROW(DynamicCast, 0x00F51DAE, HOST_CDECL, void*,                                                                    \
        (void* object, std::uint32_t, const void* fromType, const void* toType, std::uint32_t))                        \
    ROW(PersistentFormDelete, 0x0068A1B0, HOST_MEMBER, void, (PersistentFormManager*, TESForm* form))                  \
    ROW(ScriptValueRelease, 0x00C328E0, HOST_MEMBER, void, (ScriptValue*))                                             \
    ROW(ScriptValueCopy, 0x00C329E0, HOST_MEMBER, ScriptValue*, (ScriptValue* destination, const ScriptValue* source)) \
    ROW(BindIdentityToHandle, 0x00C2BCD0, HOST_MEMBER, void,                                                           \
        (BindPolicy*, ScriptObjectIdentity** identity, ObjectHandle))                                                  \
    ROW(ScriptClassInfoDestruct, 0x00C34ED0, HOST_MEMBER, void, (ScriptClassInfo*))                                    \
    ROW(ScriptIdentityDestruct, 0x00C30E90, HOST_MEMBER, void, (ScriptObjectIdentity*))                                \
    ROW(NativeFunctionInit, 0x00C46C00, HOST_MEMBER, void,                                                             \
        (IFunction*, const char* name, const char* className, std::uint32_t isGlobal, std::uint32_t paramCount))       \
    ROW(NativeFunctionRelease, 0x00C46AD0, HOST_MEMBER, void, (IFunction*))                                            \
    ROW(NativeEntryA, 0x00C46F50, HOST_MEMBER, std::uint32_t,                                                          \
        (IFunction*, std::uint32_t, std::uint32_t, std::uint32_t))                                                     \
    ROW(NativeEntryB, 0x00C46CB0, HOST_MEMBER, std::uint32_t,                                                          \
        (IFunction*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t))                                      \
    ROW(NativeEntryC, 0x00C46B10, HOST_MEMBER, std::uint32_t, (IFunction*))                                            \
    ROW(NativeEntryD, 0x00C46F60, HOST_MEMBER, std::uint32_t, (IFunction*, std::uint32_t, std::uint32_t))              \
    ROW(ArgBaseIndex, 0x00C3A620, HOST_MEMBER, std::uint32_t, (ArgumentList*, CallFrame*))                             \
    ROW(ArgValueAt, 0x00C3AC40, HOST_MEMBER, ScriptValue*,                                                             \
        (ArgumentList*, CallFrame*, std::uint32_t index, std::uint32_t position))

// Host objects and words the plugin reads: name, address.
#define VELKO_HOST_DATA(ROW)                                                                                           \
    ROW(Heap, 0x01B418B0)                   /* the heap object itself */                                               \
    ROW(PersistentFormManager, 0x012E3300)  /* word: manager address */                                                \
    ROW(ScriptVMSingleton, 0x012E568C)      /* word: script VM address */                                              \
    ROW(HandlePolicySingleton, 0x01BA7008)  /* word: handle policy address */                                          \
    ROW(TESFormTypeRecord, 0x0123B000)                                                                                 \
    ROW(MovementTypeFormTypeRecord, 0x01256CA8)

namespace addr {
#define VELKO_ADDRESS(name, address, ...) inline constexpr std::uintptr_t k##name = address;
VELKO_HOST_ROUTINES(VELKO_ADDRESS)
VELKO_HOST_DATA(VELKO_ADDRESS)
#undef VELKO_ADDRESS
}  // namespace addr

namespace routine {
#define VELKO_ROUTINE_TYPE(name, address, convention, result, params) using name = result(convention*) params;
VELKO_HOST_ROUTINES(VELKO_ROUTINE_TYPE)
#undef VELKO_ROUTINE_TYPE
}  // namespace routine

// Every fixed address, for a host (real or simulated) that must own them all.
#define VELKO_ADDRESS_OF(name, ...) addr::k##name,
inline constexpr std::uintptr_t kRoutineAddresses[] = {VELKO_HOST_ROUTINES(VELKO_ADDRESS_OF)};
inline constexpr std::uintptr_t kDataAddresses[] = {VELKO_HOST_DATA(VELKO_ADDRESS_OF)};
#undef VELKO_ADDRESS_OF

}  // namespace host
