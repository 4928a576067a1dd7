#pragma once
// The plugin's calls into the host: one call per routine of the table in
// host/addresses.h (host::Name, with the routine's own parameters), the
// few calls whose other arguments are always the same, and the host words,
// read afresh at every use.

#include <cstdint>

#include "host/abi.h"
#include "host/addresses.h"
#include "host/script_vm.h"

namespace host {
// A routine's fixed address as a pointer to call. The empty asm hides the
// value from the compiler, so every call stays an indirect call through a
// register loaded with the absolute address: a compiler that saw the constant
// may emit a relative call, which moves with the load address (clang does, in
// the position-independent fuzz build, and that build then crashes at the
// first host call; the Windows tests also run the DLL relocated).
template <class Fn>
inline Fn RoutineAt(std::uintptr_t address) {
    asm("" : "+r"(address));
    return reinterpret_cast<Fn>(address);
}
// A host word, read afresh at every use.
template <class T>
inline T* WordAt(std::uintptr_t address) {
    return *reinterpret_cast<T* volatile*>(address);
}

// host::Name(arguments...) for each row: the arguments go through a pointer of
// the row's type, so each is checked and converted against its parameter.
#define VELKO_ROUTINE_CALL(name, address, convention, result, params)               \
    template <class... Args>                                                        \
    inline result name(Args... args) {                                              \
        return RoutineAt<routine::name>(addr::k##name)(args...);                    \
    }
VELKO_HOST_ROUTINES(VELKO_ROUTINE_CALL)
#undef VELKO_ROUTINE_CALL

inline HostHeap* Heap() { return reinterpret_cast<HostHeap*>(addr::kHeap); }
}  // namespace host

// The string cache's constructor of a reference (host/script_vm.h), which
// writes the word itself.
inline StringCache::Ref::Ref(const char* text) { host::StringRefConstruct(this, text); }

// The calls whose other arguments are always the same: the one heap, no
// flags; a run-time cast of a pointer, not of a reference, at no offset.
inline void* HostHeapAllocate(std::uint32_t size) { return host::HeapAllocate(host::Heap(), size, 0u, 0u); }
inline void HostHeapFree(void* block) { host::HeapFree(host::Heap(), block, 0u); }
inline void* HostDynamicCast(void* object, const void* fromType, const void* toType) {
    return host::DynamicCast(object, 0u, fromType, toType, 0u);
}

// The host's objects behind the words of the data table.
inline HandlePolicy* HandlePolicySingleton() { return host::WordAt<HandlePolicy>(host::addr::kHandlePolicySingleton); }
// Takes two loads: the singleton word gives the VM, then its field at +0x100 gives the registry.
// The word must already be non-null, because it is dereferenced at once.
inline ScriptRegistry* ScriptVMRegistry() { return host::WordAt<ScriptVM>(host::addr::kScriptVMSingleton)->registry; }
inline PersistentFormManager* PersistentFormManagerSingleton() {
    return host::WordAt<PersistentFormManager>(host::addr::kPersistentFormManager);
}
// The record's own address is the value wanted, so nothing is loaded; it serves as a type argument
// to HostDynamicCast.
inline const void* TESFormTypeRecord() { return reinterpret_cast<const void*>(host::addr::kTESFormTypeRecord); }
inline const void* MovementTypeFormTypeRecord() {
    return reinterpret_cast<const void*>(host::addr::kMovementTypeFormTypeRecord);
}
