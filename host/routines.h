/*
 * Turns fixed host addresses into typed calls and loads. Each wrapper pairs a function-pointer
 * type from host::routine with its constant from host::addr, gets a callable pointer from
 * RoutineAt and passes its arguments on, the host object first so that thiscall puts it in ECX.
 * Singleton pointers are loaded through WordAt, while the heap and the type records are used as
 * plain addresses. Nothing is cached here and the wrappers check neither arguments nor results, so
 * both are up to the caller.
 */
#pragma once
// The host routines the plugin calls, with their exact shapes, and the calls
// themselves, inline where they are used. A host (the game or the simulated
// one) provides each at its fixed address in host/addresses.h.

#include <cstdint>

#include "host/abi.h"
#include "host/addresses.h"
#include "host/script_vm.h"

// Declarations are enough because only pointers to these types pass through here; code that looks
// inside one includes its own header.
struct HostHeap;
struct PersistentFormManager;
struct TESForm;

namespace host::routine {
using HeapAllocate = void* (HOST_MEMBER*)(HostHeap*, std::uint32_t size, std::uint32_t, std::uint32_t);
using HeapFree = void (HOST_MEMBER*)(HostHeap*, void* block, std::uint32_t);
using StringRefConstruct = StringCache::Ref* (HOST_MEMBER*)(StringCache::Ref*, const char* text);
using StringRefAssign = StringCache::Ref* (HOST_MEMBER*)(StringCache::Ref*, const char* text);
// Run-time cast: (object, vfDelta, source type record, target type record, isReference).
using DynamicCast = void* (HOST_CDECL*)(void* object, std::uint32_t, const void* fromType, const void* toType, std::uint32_t);
using PersistentFormDelete = void (HOST_MEMBER*)(PersistentFormManager*, TESForm* form);
using ScriptValueRelease = void (HOST_MEMBER*)(ScriptValue*);
using ScriptValueCopy = ScriptValue* (HOST_MEMBER*)(ScriptValue* destination, const ScriptValue* source);
using BindIdentityToHandle = void (HOST_MEMBER*)(BindPolicy*, ScriptObjectIdentity** identity, ObjectHandle);
using ScriptClassInfoDestruct = void (HOST_MEMBER*)(ScriptClassInfo*);
using ScriptIdentityDestruct = void (HOST_MEMBER*)(ScriptObjectIdentity*);
using NativeFunctionInit = void (HOST_MEMBER*)(IFunction*, const char* name, const char* className,
                                               std::uint32_t isGlobal, std::uint32_t paramCount);
using NativeFunctionRelease = void (HOST_MEMBER*)(IFunction*);
using NativeEntryA = std::uint32_t (HOST_MEMBER*)(IFunction*, std::uint32_t, std::uint32_t, std::uint32_t);
using NativeEntryB = std::uint32_t (HOST_MEMBER*)(IFunction*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
using NativeEntryC = std::uint32_t (HOST_MEMBER*)(IFunction*);
using NativeEntryD = std::uint32_t (HOST_MEMBER*)(IFunction*, std::uint32_t, std::uint32_t);
using ArgBaseIndex = std::uint32_t (HOST_MEMBER*)(ArgumentList*, CallFrame*);
using ArgValueAt = ScriptValue* (HOST_MEMBER*)(ArgumentList*, CallFrame*, std::uint32_t index, std::uint32_t position);
}  // namespace host::routine

namespace host {
// A routine's fixed address as a pointer to call. The empty asm hides the
// value from the compiler, so every call stays an indirect call through a
// register loaded with the absolute address: a compiler that saw the constant
// might emit a relative call, which would move with the DLL's load address.
template <class Fn>
inline Fn RoutineAt(std::uintptr_t address) {
    // The "+r" constraint marks the register as both read and written, so the compiler must forget
    // the constant it held.
    asm("" : "+r"(address));
    // Nothing ties Fn to the address, so each wrapper must name the matching pair. A wrong
    // parameter count on a thiscall type would unbalance the stack, since the callee pops its own
    // arguments.
    return reinterpret_cast<Fn>(address);
}
// A host word, read afresh at every use.
template <class T>
inline T* WordAt(std::uintptr_t address) {
    // The volatile applies to the word itself, not to the T it points to: the pointer is reloaded
    // on each call, but fields read through it are ordinary loads.
    return *reinterpret_cast<T* volatile*>(address);
}
// The heap object sits at this address, so there is no load here, unlike the singletons, whose
// address holds a pointer.
inline HostHeap* Heap() { return reinterpret_cast<HostHeap*>(addr::kHeap); }
}  // namespace host

// The plugin's calls into the host, each through its fixed address.
inline void* HostHeapAllocate(std::uint32_t size) {
    // Gives back the raw block without constructing anything in it. Blocks return through
    // HostHeapFree, which passes the same heap object.
    return host::RoutineAt<host::routine::HeapAllocate>(host::addr::kHeapAllocate)(host::Heap(), size, 0, 0);
}
inline void HostHeapFree(void* block) {
    host::RoutineAt<host::routine::HeapFree>(host::addr::kHeapFree)(host::Heap(), block, 0);
}
inline void StringRefConstruct(StringCache::Ref* ref, const char* text) {
    host::RoutineAt<host::routine::StringRefConstruct>(host::addr::kStringRefConstruct)(ref, text);
}
inline void StringRefAssign(StringCache::Ref* ref, const char* text) {
    host::RoutineAt<host::routine::StringRefAssign>(host::addr::kStringRefAssign)(ref, text);
}
// The final 0 asks for pointer-cast behaviour, so a failed cast gives null instead of throwing.
// The result is untyped, and the caller must static_cast it to the class that toType describes.
inline void* HostDynamicCast(void* object, const void* fromType, const void* toType) {
    return host::RoutineAt<host::routine::DynamicCast>(host::addr::kDynamicCast)(object, 0, fromType, toType, 0);
}
inline void ScriptValueRelease(ScriptValue* value) {
    host::RoutineAt<host::routine::ScriptValueRelease>(host::addr::kScriptValueRelease)(value);
}
inline void ScriptValueCopy(ScriptValue* destination, const ScriptValue* source) {
    host::RoutineAt<host::routine::ScriptValueCopy>(host::addr::kScriptValueCopy)(destination, source);
}
// Takes the address of the caller's identity pointer, so the routine can replace that pointer. The
// 64-bit handle fills two stack words, making 4 + 8 = 12 bytes of arguments beside the policy in
// ECX.
inline void BindIdentityToHandle(BindPolicy* policy, ScriptObjectIdentity** identity, ObjectHandle handle) {
    host::RoutineAt<host::routine::BindIdentityToHandle>(host::addr::kBindIdentityToHandle)(policy, identity, handle);
}
inline void ScriptClassInfoDestruct(ScriptClassInfo* classInfo) {
    host::RoutineAt<host::routine::ScriptClassInfoDestruct>(host::addr::kScriptClassInfoDestruct)(classInfo);
}
inline void ScriptIdentityDestruct(ScriptObjectIdentity* identity) {
    host::RoutineAt<host::routine::ScriptIdentityDestruct>(host::addr::kScriptIdentityDestruct)(identity);
}
inline void HostNativeFunctionInit(IFunction* function, const char* name, const char* className, bool isGlobal,
                                   std::uint32_t paramCount) {
    // The routine's type takes a full 32-bit word for the flag, so the bool is spelled out as
    // exactly 1 or 0.
    host::RoutineAt<host::routine::NativeFunctionInit>(host::addr::kNativeFunctionInit)(function, name, className,
                                                                                        isGlobal ? 1u : 0u, paramCount);
}
inline void HostNativeFunctionRelease(IFunction* function) {
    host::RoutineAt<host::routine::NativeFunctionRelease>(host::addr::kNativeFunctionRelease)(function);
}
// Entries A to D differ in shape only by their extra words: 3, 4, 0 and 2, or 12, 16, 0 and 8
// bytes for the callee to pop. Each result is handed back unchanged.
inline std::uint32_t HostNativeEntryA(IFunction* function, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return host::RoutineAt<host::routine::NativeEntryA>(host::addr::kNativeEntryA)(function, a, b, c);
}
inline std::uint32_t HostNativeEntryB(IFunction* function, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                      std::uint32_t d) {
    return host::RoutineAt<host::routine::NativeEntryB>(host::addr::kNativeEntryB)(function, a, b, c, d);
}
inline std::uint32_t HostNativeEntryC(IFunction* function) {
    return host::RoutineAt<host::routine::NativeEntryC>(host::addr::kNativeEntryC)(function);
}
inline std::uint32_t HostNativeEntryD(IFunction* function, std::uint32_t a, std::uint32_t b) {
    return host::RoutineAt<host::routine::NativeEntryD>(host::addr::kNativeEntryD)(function, a, b);
}
inline std::uint32_t HostArgBaseIndex(ArgumentList* arguments, CallFrame* frame) {
    return host::RoutineAt<host::routine::ArgBaseIndex>(host::addr::kArgBaseIndex)(arguments, frame);
}
// Both index and position are plain 32-bit integers, so swapping them would still compile. The
// result points to a cell and is not a copy of it.
inline ScriptValue* HostArgValueAt(ArgumentList* arguments, CallFrame* frame, std::uint32_t index,
                                   std::uint32_t position) {
    return host::RoutineAt<host::routine::ArgValueAt>(host::addr::kArgValueAt)(arguments, frame, index, position);
}

// Host words, read afresh at every use.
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
