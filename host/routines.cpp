#include "host/routines.h"

#include "host/addresses.h"
#include "host/persistent_forms.h"

namespace {
// The address is taken through a volatile read so that every call stays an
// indirect call to the absolute address: a compiler may otherwise emit a
// relative call, which would move with the DLL's load address.
template <class Fn>
Fn At(std::uintptr_t address) {
    const volatile std::uintptr_t fixed = address;
    return reinterpret_cast<Fn>(fixed);
}
template <class T>
T* WordAt(std::uintptr_t address) {
    return *reinterpret_cast<T* volatile*>(address);
}
HostHeap* Heap() { return reinterpret_cast<HostHeap*>(host::addr::kHeap); }
}  // namespace

namespace r = host::routine;
using namespace host::addr;

void* HostHeapAllocate(std::uint32_t size) { return At<r::HeapAllocate>(kHeapAllocate)(Heap(), size, 0, 0); }
void HostHeapFree(void* block) { At<r::HeapFree>(kHeapFree)(Heap(), block, 0); }
void StringRefConstruct(StringCache::Ref* ref, const char* text) {
    At<r::StringRefConstruct>(kStringRefConstruct)(ref, text);
}
void StringRefAssign(StringCache::Ref* ref, const char* text) { At<r::StringRefAssign>(kStringRefAssign)(ref, text); }
void* HostDynamicCast(void* object, const void* fromType, const void* toType) {
    return At<r::DynamicCast>(kDynamicCast)(object, 0, fromType, toType, 0);
}
void PersistentFormManager::DeleteForm(TESForm* form) {
    At<r::PersistentFormDelete>(kPersistentFormDelete)(this, form);
}
void ScriptValueRelease(ScriptValue* value) { At<r::ScriptValueRelease>(kScriptValueRelease)(value); }
void ScriptValueCopy(ScriptValue* destination, const ScriptValue* source) {
    At<r::ScriptValueCopy>(kScriptValueCopy)(destination, source);
}
void BindIdentityToHandle(BindPolicy* policy, ScriptObjectIdentity** identity, ObjectHandle handle) {
    At<r::BindIdentityToHandle>(kBindIdentityToHandle)(policy, identity, handle);
}
void ScriptClassInfoDestruct(ScriptClassInfo* classInfo) {
    At<r::ScriptClassInfoDestruct>(kScriptClassInfoDestruct)(classInfo);
}
void ScriptIdentityDestruct(ScriptObjectIdentity* identity) {
    At<r::ScriptIdentityDestruct>(kScriptIdentityDestruct)(identity);
}
void HostNativeFunctionInit(IFunction* function, const char* name, const char* className, bool isGlobal,
                            std::uint32_t paramCount) {
    At<r::NativeFunctionInit>(kNativeFunctionInit)(function, name, className, isGlobal ? 1u : 0u, paramCount);
}
void HostNativeFunctionRelease(IFunction* function) {
    At<r::NativeFunctionRelease>(kNativeFunctionRelease)(function);
}
std::uint32_t HostNativeEntryA(IFunction* function, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return At<r::NativeEntryA>(kNativeEntryA)(function, a, b, c);
}
std::uint32_t HostNativeEntryB(IFunction* function, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                               std::uint32_t d) {
    return At<r::NativeEntryB>(kNativeEntryB)(function, a, b, c, d);
}
std::uint32_t HostNativeEntryC(IFunction* function) { return At<r::NativeEntryC>(kNativeEntryC)(function); }
std::uint32_t HostNativeEntryD(IFunction* function, std::uint32_t a, std::uint32_t b) {
    return At<r::NativeEntryD>(kNativeEntryD)(function, a, b);
}
std::uint32_t HostArgBaseIndex(ArgumentList* arguments, CallFrame* frame) {
    return At<r::ArgBaseIndex>(kArgBaseIndex)(arguments, frame);
}
ScriptValue* HostArgValueAt(ArgumentList* arguments, CallFrame* frame, std::uint32_t index, std::uint32_t position) {
    return At<r::ArgValueAt>(kArgValueAt)(arguments, frame, index, position);
}

HandlePolicy* HandlePolicySingleton() { return WordAt<HandlePolicy>(kHandlePolicySingleton); }
ScriptRegistry* ScriptVMRegistry() { return WordAt<ScriptVM>(kScriptVMSingleton)->registry; }
PersistentFormManager* PersistentFormManagerSingleton() {
    return WordAt<PersistentFormManager>(kPersistentFormManager);
}
const void* TESFormTypeRecord() { return reinterpret_cast<const void*>(kTESFormTypeRecord); }
const void* MovementTypeFormTypeRecord() { return reinterpret_cast<const void*>(kMovementTypeFormTypeRecord); }
