// The simulated host's routines and virtual slots, and their installation at
// the fixed addresses: each routine address gets a 7-byte thunk
// (mov eax, imm32; jmp eax) to the thiscall function that plays it.

#include <cstdint>
#include <cstring>
#include <string>

#include "host/addresses.h"
#include "host/persistent_forms.h"
#include "host/routines.h"
#include "testhost/facts.h"
#include "testhost/routine_thunk.h"
#include "testhost/sim.h"

namespace sim {

// Provided per platform: makes [low, high) readable, writable and executable.
void MapFixedRange(std::uintptr_t low, std::uintptr_t high);

namespace {
Host& H() { return Host::Get(); }
std::uint64_t A(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::string Text(const char* t) { return t ? std::string(t) : std::string("<null>"); }

HostHeap* const kHeap = reinterpret_cast<HostHeap*>(host::addr::kHeap);
std::uint8_t* Bytes(void* p) { return static_cast<std::uint8_t*>(p); }

// ---- routines
HOST_MEMBER void* HeapAllocate(HostHeap* heap, std::uint32_t size, std::uint32_t a, std::uint32_t b) {
    if (heap != kHeap) H().Violation("heap allocation on another object");
    void* block = H().Allocate(size);
    H().LogCall("HostHeapAllocate", {size, a, b, A(block)});
    return block;
}
HOST_MEMBER void HeapFree(HostHeap* heap, void* block, std::uint32_t a) {
    if (heap != kHeap) H().Violation("heap free on another object");
    H().LogCall("HostHeapFree", {A(block), a});
    H().Free(block);
}
HOST_MEMBER StringCache::Ref* RefConstruct(StringCache::Ref* ref, const char* text) {
    H().LogCall("StringRefConstruct", {A(ref)}, Text(text));
    ref->data = text ? H().Intern(text) : nullptr;
    return ref;
}
HOST_MEMBER StringCache::Ref* RefAssign(StringCache::Ref* ref, const char* text) {
    H().LogCall("StringRefAssign", {A(ref)}, Text(text));
    ref->data = text ? H().Intern(text) : nullptr;
    return ref;
}
HOST_CDECL void* DynamicCast(void* object, std::uint32_t delta, const void* from, const void* to, std::uint32_t ref) {
    H().LogCall("HostDynamicCast", {A(object), delta, A(from), A(to), ref});
    if (!object || A(from) != host::addr::kTESFormTypeRecord || A(to) != host::addr::kMovementTypeFormTypeRecord)
        return nullptr;
    return H().MovementFor(object);
}
HOST_MEMBER void DeleteForm(PersistentFormManager* manager, TESForm* form) {
    if (manager != H().Manager()) H().Violation("DeleteForm on another object");
    H().LogCall("PersistentFormManager::DeleteForm", {A(form)});
    H().Invalidate(form);
}
HOST_MEMBER void ValueRelease(ScriptValue* cell) {
    H().LogCall("ScriptValueRelease", {A(cell), cell->type, cell->payload});
    H().ReleaseCell(cell);
}
HOST_MEMBER ScriptValue* ValueCopy(ScriptValue* destination, const ScriptValue* source) {
    H().LogCall("ScriptValueCopy", {A(destination), A(source), source->type, source->payload});
    const ScriptValue copy = H().CopyCell(*source);
    H().ReleaseCell(destination);
    *destination = copy;
    return destination;
}
HOST_MEMBER void BindToHandle(BindPolicy* policy, ScriptObjectIdentity** identity, ObjectHandle handle) {
    H().LogCall("BindIdentityToHandle", {A(policy), A(identity), A(*identity), handle});
    H().Bind(*identity, handle);
}
HOST_MEMBER void ClassInfoDestruct(ScriptClassInfo* classInfo) {
    H().LogCall("ScriptClassInfoDestruct", {A(classInfo)});
    H().Violation("a class info of the registry was destroyed");
}
HOST_MEMBER void IdentityDestruct(ScriptObjectIdentity* identity) {
    H().LogCall("ScriptIdentityDestruct", {A(identity)});
    H().DestructIdentity(identity);
}

// Native function objects: the host fills the name fields, the parameter
// table, the count and the global flag, and marks its own words.
constexpr std::uint32_t kHostWord04 = 0x54534F48;  // "HOST"
constexpr std::uint32_t kReservedWord24 = 0x24242424;
HOST_MEMBER void NativeInit(IFunction* fn, const char* name, const char* className, std::uint32_t isGlobal,
                            std::uint32_t count) {
    H().LogCall("HostNativeFunctionInit", {A(fn), isGlobal, count}, Text(name) + "|" + Text(className));
    std::uint8_t* o = Bytes(fn);
    const char* n = H().Intern(name);
    const char* c = H().Intern(className);
    namespace at = function_at;
    auto* params = static_cast<std::uint8_t*>(
        H().Allocate(at::kParamEntrySize * (count ? count : 1), Host::Requester::kHost));
    for (std::uint32_t i = 0; i < count; ++i) {
        PutU32(params, at::kParamEntrySize * i, 0x9A900000u + i);
        PutU32(params, at::kParamEntrySize * i + at::kParamType, 0xEEEEEEEE);  // the plugin writes each type
    }
    const std::uint16_t count16 = static_cast<std::uint16_t>(count);
    const std::uint16_t half1C = 0xB1B1, half22 = 0xC2C2;
    PutU32(o, at::kHostWord04, kHostWord04);
    PutPtr(o, at::kName, n);
    PutPtr(o, at::kClassName, c);
    PutPtr(o, at::kParams, params);
    std::memcpy(o + at::kHostHalf1C, &half1C, 2);
    std::memcpy(o + at::kParamCount, &count16, 2);
    o[at::kIsGlobal] = static_cast<std::uint8_t>(isGlobal);
    std::memcpy(o + at::kHostHalf22, &half22, 2);
    PutU32(o, at::kReservedWord, kReservedWord24);
}
HOST_MEMBER void NativeRelease(IFunction* fn) {
    H().LogCall("HostNativeFunctionRelease", {A(fn)});
    namespace at = function_at;
    std::uint8_t* o = Bytes(fn);
    H().Free(Ptr(o, at::kParams));
    PutU32(o, at::kName, 0);
    PutU32(o, at::kClassName, 0);
    PutU32(o, at::kParams, 0);
}
HOST_MEMBER std::uint32_t EntryA(IFunction* fn, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    H().LogCall("HostNativeEntryA", {A(fn), a, b, c});
    return 0xA0000000u ^ a ^ (b << 8) ^ (c << 16);
}
HOST_MEMBER std::uint32_t EntryB(IFunction* fn, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    H().LogCall("HostNativeEntryB", {A(fn), a, b, c, d});
    return 0xB0000000u ^ a ^ (b << 6) ^ (c << 12) ^ (d << 18);
}
HOST_MEMBER std::uint32_t EntryC(IFunction* fn) {
    H().LogCall("HostNativeEntryC", {A(fn)});
    return 0xC0DEC0DE;
}
HOST_MEMBER std::uint32_t EntryD(IFunction* fn, std::uint32_t a, std::uint32_t b) {
    H().LogCall("HostNativeEntryD", {A(fn), a, b});
    return 0xD0000000u ^ a ^ (b << 8);
}
HOST_MEMBER std::uint32_t ArgBase(ArgumentList* list, CallFrame* frame) {
    H().LogCall("HostArgBaseIndex", {A(list), A(frame)});
    if (frame->arguments != list) H().Violation("argument base asked with a foreign frame");
    return list->base;
}
HOST_MEMBER ScriptValue* ArgValue(ArgumentList* list, CallFrame* frame, std::uint32_t index, std::uint32_t position) {
    H().LogCall("HostArgValueAt", {A(list), A(frame), index, position});
    if (frame->arguments != list) H().Violation("argument asked with a foreign frame");
    const std::size_t at = std::size_t{position} + index;
    if (at >= list->cells.size()) {
        H().Violation("argument " + std::to_string(index) + " asked beyond the call's arguments");
        static ScriptValue none{};
        none = {};
        return &none;
    }
    return &list->cells[at];
}

// ---- registry slots
HOST_MEMBER bool ClassInfoForType(ScriptRegistry*, std::uint32_t formType, ScriptClassInfo** out) {
    H().LogCall("ScriptRegistry::ClassInfoForType", {formType, A(out)});
    FaultPlan& f = H().Faults();
    if (f.classInfoForTypeFails || f.classInfoMissing.count(formType)) return false;
    ScriptClassInfo* ci = H().ClassInfo(formType);
    if (!ci) return false;
    if (f.classInfoAnswers == 0) return false;
    if (f.classInfoAnswers > 0) --f.classInfoAnswers;
    __atomic_add_fetch(&ci->refCount, 1, __ATOMIC_SEQ_CST);
    *out = ci;
    return true;
}
HOST_MEMBER bool FormTypeOfClass(ScriptRegistry*, const StringCache::Ref* name, std::uint32_t* out) {
    H().LogCall("ScriptRegistry::FormTypeOfClass", {A(name), A(out)}, Text(name->data));
    ScriptClassInfo* ci = H().ClassByName(name->c_str());
    if (!ci) return false;
    *out = H().FormTypeOfClassInfo(ci);
    return true;
}
HOST_MEMBER bool CreateObject(ScriptRegistry*, const StringCache::Ref* name, ScriptObjectIdentity** out) {
    H().LogCall("ScriptRegistry::CreateObject", {A(name), A(out)}, Text(name->data));
    const FaultPlan& f = H().Faults();
    if (f.createObjectFails) return false;
    if (f.createObjectGivesNull) {
        *out = nullptr;
        return true;
    }
    ScriptClassInfo* ci = H().ClassByName(name->c_str());
    if (!ci) return false;
    *out = H().CreateIdentity(ci);
    return *out != nullptr;
}
HOST_MEMBER bool AddFunction(ScriptRegistry*, IFunction* fn) {
    H().LogCall("ScriptRegistry::AddFunction", {A(fn)});
    if (!fn) H().Violation("AddFunction with a null object");
    H().AddFunction(fn);
    return true;
}
HOST_MEMBER bool ApplyFunctionFlags(ScriptRegistry*, const char* className, const char* name, std::uint32_t flags) {
    H().LogCall("ScriptRegistry::ApplyFunctionFlags", {flags}, Text(className) + "|" + Text(name));
    return true;
}
HOST_MEMBER bool FindBoundObject(ScriptRegistry*, ObjectHandle handle, const char* className,
                                 ScriptObjectIdentity** out) {
    H().LogCall("ScriptRegistry::FindBoundObject", {handle, A(out)}, Text(className));
    if (H().Faults().findBoundObjectFails) return false;
    return H().FindBound(handle, className ? className : "", out);
}
HOST_MEMBER HandlePolicy* HandlePolicyOf(ScriptRegistry*) {
    H().LogCall("ScriptRegistry::HandlePolicyOf", {});
    return H().Policy();
}
BindPolicy* theBindPolicy = nullptr;
HOST_MEMBER BindPolicy* BindPolicyOf(ScriptRegistry*) {
    H().LogCall("ScriptRegistry::BindPolicyOf", {});
    return theBindPolicy;
}

// ---- handle policy slots
bool OfType(std::uint32_t formType, ObjectHandle handle) {
    const FormRecord* rec = H().RecordByHandle(handle);
    return rec && (formType == form_code::kForm || rec->formType == formType);
}
HOST_MEMBER bool IsHandleOfType(HandlePolicy*, std::uint32_t formType, ObjectHandle handle) {
    H().LogCall("HandlePolicy::IsHandleOfType", {formType, handle});
    return OfType(formType, handle);
}
HOST_MEMBER bool IsHandleValid(HandlePolicy*, ObjectHandle handle) {
    H().LogCall("HandlePolicy::IsHandleValid", {handle});
    const FormRecord* rec = H().RecordByHandle(handle);
    return rec && rec->valid;
}
HOST_MEMBER ObjectHandle InvalidHandle(HandlePolicy*) {
    H().LogCall("HandlePolicy::InvalidHandle", {});
    return Host::kInvalidHandle;
}
HOST_MEMBER ObjectHandle MakeHandle(HandlePolicy*, std::uint32_t formType, const void* form) {
    H().LogCall("HandlePolicy::MakeHandle", {formType, A(form)});
    return H().HandleOf(form);
}
// What a resolution answers when the test plans another answer for it.
void* PlannedResolution(ObjectHandle handle, void* usual) {
    FaultPlan& plan = H().Faults();
    if (plan.resolutions.empty()) return usual;
    const long nth = plan.resolutionsSeen[handle]++;
    for (FaultPlan::Resolution& r : plan.resolutions)
        if (r.handle == handle && r.nth == nth) return r.answer(usual);
    return usual;
}
HOST_MEMBER void* ResolveHandle(HandlePolicy*, std::uint32_t formType, ObjectHandle handle) {
    H().LogCall("HandlePolicy::ResolveHandle", {formType, handle});
    const FormRecord* rec = H().RecordByHandle(handle);
    return PlannedResolution(handle, rec && rec->valid && OfType(formType, handle) ? rec->bytes : nullptr);
}
HOST_MEMBER void RetainHandleSlot(HandlePolicy*, ObjectHandle handle) {
    H().LogCall("HandlePolicy::RetainHandle", {handle});
    H().CheckHandleMoveLocked(handle, "HandlePolicy::RetainHandle");
    H().RetainHandle(handle);
}
HOST_MEMBER void ReleaseHandleSlot(HandlePolicy*, ObjectHandle handle) {
    H().LogCall("HandlePolicy::ReleaseHandle", {handle});
    H().CheckHandleMoveLocked(handle, "HandlePolicy::ReleaseHandle");
    H().ReleaseHandle(handle);
}

// Slots the plugin must never call: each reports its number and stops.
template <int Slot>
HOST_MEMBER void Unexpected(void*) {
    H().Violation("unexpected call of virtual slot " + std::to_string(Slot));
    std::fflush(nullptr);
    std::abort();
}
template <std::size_t... I>
void FillTraps(void** slots, std::index_sequence<I...>) {
    ((slots[I] = reinterpret_cast<void*>(&Unexpected<static_cast<int>(I)>)), ...);
}

struct Thunk {
    std::uintptr_t address;
    const void* target;
};
}  // namespace

struct Installer {
    static void Install(Host& host);
};

void Installer::Install(Host& host) {
    namespace a = host::addr;
    const Thunk thunks[] = {
        {a::kHeapAllocate, reinterpret_cast<const void*>(static_cast<host::routine::HeapAllocate>(&HeapAllocate))},
        {a::kHeapFree, reinterpret_cast<const void*>(static_cast<host::routine::HeapFree>(&HeapFree))},
        {a::kStringRefConstruct, reinterpret_cast<const void*>(static_cast<host::routine::StringRefConstruct>(&RefConstruct))},
        {a::kStringRefAssign, reinterpret_cast<const void*>(static_cast<host::routine::StringRefAssign>(&RefAssign))},
        {a::kDynamicCast, reinterpret_cast<const void*>(static_cast<host::routine::DynamicCast>(&DynamicCast))},
        {a::kPersistentFormDelete, reinterpret_cast<const void*>(static_cast<host::routine::PersistentFormDelete>(&DeleteForm))},
        {a::kScriptValueRelease, reinterpret_cast<const void*>(static_cast<host::routine::ScriptValueRelease>(&ValueRelease))},
        {a::kScriptValueCopy, reinterpret_cast<const void*>(static_cast<host::routine::ScriptValueCopy>(&ValueCopy))},
        {a::kBindIdentityToHandle, reinterpret_cast<const void*>(static_cast<host::routine::BindIdentityToHandle>(&BindToHandle))},
        {a::kScriptClassInfoDestruct, reinterpret_cast<const void*>(static_cast<host::routine::ScriptClassInfoDestruct>(&ClassInfoDestruct))},
        {a::kScriptIdentityDestruct, reinterpret_cast<const void*>(static_cast<host::routine::ScriptIdentityDestruct>(&IdentityDestruct))},
        {a::kNativeFunctionInit, reinterpret_cast<const void*>(static_cast<host::routine::NativeFunctionInit>(&NativeInit))},
        {a::kNativeFunctionRelease, reinterpret_cast<const void*>(static_cast<host::routine::NativeFunctionRelease>(&NativeRelease))},
        {a::kNativeEntryA, reinterpret_cast<const void*>(static_cast<host::routine::NativeEntryA>(&EntryA))},
        {a::kNativeEntryB, reinterpret_cast<const void*>(static_cast<host::routine::NativeEntryB>(&EntryB))},
        {a::kNativeEntryC, reinterpret_cast<const void*>(static_cast<host::routine::NativeEntryC>(&EntryC))},
        {a::kNativeEntryD, reinterpret_cast<const void*>(static_cast<host::routine::NativeEntryD>(&EntryD))},
        {a::kArgBaseIndex, reinterpret_cast<const void*>(static_cast<host::routine::ArgBaseIndex>(&ArgBase))},
        {a::kArgValueAt, reinterpret_cast<const void*>(static_cast<host::routine::ArgValueAt>(&ArgValue))},
    };
    static_assert(std::size(thunks) == std::size(host::kRoutineAddresses));

    std::uintptr_t low = ~std::uintptr_t{0}, high = 0;
    for (std::uintptr_t address : host::kRoutineAddresses) {
        low = std::min(low, address);
        high = std::max(high, address + kRoutineThunkBytes);
    }
    for (std::uintptr_t address : host::kDataAddresses) {
        low = std::min(low, address);
        high = std::max(high, address + 4);
    }
    MapFixedRange(low, high);

    for (const Thunk& t : thunks) WriteRoutineThunk(t.address, t.target);
    __builtin___clear_cache(reinterpret_cast<char*>(low), reinterpret_cast<char*>(high));

    // Virtual tables: every slot traps but those the plugin may call.
    static void* registrySlots[kScriptRegistrySlots];
    FillTraps(registrySlots, std::make_index_sequence<kScriptRegistrySlots>{});
    auto* rv = reinterpret_cast<ScriptRegistryVtbl*>(registrySlots);
    rv->classInfoForType = &ClassInfoForType;
    rv->formTypeOfClass = &FormTypeOfClass;
    rv->createObject = &CreateObject;
    rv->addFunction = &AddFunction;
    rv->applyFunctionFlags = &ApplyFunctionFlags;
    rv->findBoundObject = &FindBoundObject;
    rv->handlePolicyOf = &HandlePolicyOf;
    rv->bindPolicyOf = &BindPolicyOf;
    static void* policySlots[kHandlePolicySlots];
    FillTraps(policySlots, std::make_index_sequence<kHandlePolicySlots>{});
    auto* pv = reinterpret_cast<HandlePolicyVtbl*>(policySlots);
    pv->isHandleOfType = &IsHandleOfType;
    pv->isHandleValid = &IsHandleValid;
    pv->invalidHandle = &InvalidHandle;
    pv->makeHandle = &MakeHandle;
    pv->resolveHandle = &ResolveHandle;
    pv->retainHandle = &RetainHandleSlot;
    pv->releaseHandle = &ReleaseHandleSlot;

    host.registry_ = new ScriptRegistry{rv};
    host.policy_ = new HandlePolicy{pv};
    theBindPolicy = reinterpret_cast<BindPolicy*>(new std::uint32_t[4]{0x42494E44, 0, 0, 0});
    host.bindPolicy_ = theBindPolicy;
    host.vm_ = new ScriptVM{};
    host.vm_->registry = host.registry_;
    host.manager_ = new PersistentFormManager{};

    auto setWord = [](std::uintptr_t address, const void* value) {
        const std::uint32_t v = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value));
        std::memcpy(reinterpret_cast<void*>(address), &v, 4);
    };
    setWord(a::kHandlePolicySingleton, host.policy_);
    setWord(a::kScriptVMSingleton, host.vm_);
    setWord(a::kPersistentFormManager, host.manager_);
    std::memcpy(reinterpret_cast<void*>(a::kTESFormTypeRecord), ".?AVTESForm@@", 14);
    std::memcpy(reinterpret_cast<void*>(a::kMovementTypeFormTypeRecord), ".?AVBGSMovementType@@", 22);
}

void InstallAtFixedAddresses(Host& host) { Installer::Install(host); }

}  // namespace sim
