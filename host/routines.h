#pragma once
// The host routines the plugin calls, with their exact shapes. A host (the game
// or the simulated one) provides each at its fixed address in host/addresses.h.

#include <cstdint>

#include "host/abi.h"
#include "host/script_vm.h"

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

// The plugin's calls into the host, each through its fixed address.
void* HostHeapAllocate(std::uint32_t size);
void HostHeapFree(void* block);
void StringRefConstruct(StringCache::Ref* ref, const char* text);
void StringRefAssign(StringCache::Ref* ref, const char* text);
void* HostDynamicCast(void* object, const void* fromType, const void* toType);
void ScriptValueRelease(ScriptValue* value);
void ScriptValueCopy(ScriptValue* destination, const ScriptValue* source);
void BindIdentityToHandle(BindPolicy* policy, ScriptObjectIdentity** identity, ObjectHandle handle);
void ScriptClassInfoDestruct(ScriptClassInfo* classInfo);
void ScriptIdentityDestruct(ScriptObjectIdentity* identity);
void HostNativeFunctionInit(IFunction* function, const char* name, const char* className, bool isGlobal,
                            std::uint32_t paramCount);
void HostNativeFunctionRelease(IFunction* function);
std::uint32_t HostNativeEntryA(IFunction* function, std::uint32_t a, std::uint32_t b, std::uint32_t c);
std::uint32_t HostNativeEntryB(IFunction* function, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
std::uint32_t HostNativeEntryC(IFunction* function);
std::uint32_t HostNativeEntryD(IFunction* function, std::uint32_t a, std::uint32_t b);
std::uint32_t HostArgBaseIndex(ArgumentList* arguments, CallFrame* frame);
ScriptValue* HostArgValueAt(ArgumentList* arguments, CallFrame* frame, std::uint32_t index, std::uint32_t position);

// Host words, read afresh at every use.
HandlePolicy* HandlePolicySingleton();
ScriptRegistry* ScriptVMRegistry();
PersistentFormManager* PersistentFormManagerSingleton();
const void* TESFormTypeRecord();
const void* MovementTypeFormTypeRecord();
