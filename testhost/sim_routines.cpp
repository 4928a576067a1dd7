// The simulated host's routines and virtual slots, and their installation at
// the fixed addresses of testhost/facts.h: each routine address gets a 7-byte
// thunk (mov eax, imm32; jmp eax) to the thiscall function that plays it, and
// each virtual table is filled by the slot numbers written there. The
// routines' shapes are the host's as written here; the objects they take are
// read by the offsets of facts.h.

#include <cstdint>
#include <cstring>
#include <string>

#include "testhost/facts.h"
#include "testhost/routine_thunk.h"
#include "testhost/sim.h"
#include "testhost/vm_records.h"

namespace testhost {

// Provided per platform: makes [low, high) readable, writable and executable.
void MapFixedRange(std::uintptr_t low, std::uintptr_t high);

namespace {
Host& H() { return Host::Get(); }
// Widens an address to the 64-bit form in which the call log takes its arguments.
std::uint64_t A(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::string Text(const char* t) { return t ? std::string(t) : std::string("<null>"); }

// Compared with the heap argument of the two heap routines and not read through here; the blocks
// themselves come from HostHeap.
void* const kHeap = reinterpret_cast<void*>(address::kHeap);
// A text reference's one word.
void SetRef(void* ref, const char* text) { PutPtr(ref, 0, text ? H().Intern(text) : nullptr); }
const char* RefText(const void* ref) { return static_cast<const char*>(Ptr(ref, 0)); }
std::uint32_t TypeOf(const ScriptValue* cell) { return U32(cell, cell_at::kType); }
std::uint32_t PayloadOf(const ScriptValue* cell) { return U32(cell, cell_at::kPayload); }
std::uint8_t* Bytes(void* p) { return static_cast<std::uint8_t*>(p); }

// ---- routines
HOST_MEMBER void* HeapAllocate(void* heap, std::uint32_t size, std::uint32_t a, std::uint32_t b) {
    if (heap != kHeap) H().Violation("heap allocation on another object");
    void* block = H().Allocate(size);
    // Logged after the allocation so that the entry can hold the block answered, which is 0 when
    // the fault plan refused the request.
    H().LogCall("HostHeapAllocate", {size, a, b, A(block)});
    return block;
}
HOST_MEMBER void HeapFree(void* heap, void* block, std::uint32_t a) {
    if (heap != kHeap) H().Violation("heap free on another object");
    H().LogCall("HostHeapFree", {A(block), a});
    H().Free(block);
}
// Does not look at the word already in the Ref, which may be memory nobody has set yet. RefAssign
// does read it, so a Ref must be constructed or zeroed before it is assigned.
HOST_MEMBER void* RefConstruct(void* ref, const char* text) {
    H().LogCall("StringRefConstruct", {A(ref)}, Text(text));
    SetRef(ref, text);
    return ref;
}
HOST_MEMBER void* RefAssign(void* ref, const char* text) {
    H().LogCall("StringRefAssign", {A(ref)}, Text(text));
    // The assignment gives up the text the Ref held, which must be none or one of the cache's.
    const char* held = RefText(ref);
    // IsCached compares addresses, so a Ref that points at an equal text outside the cache is
    // reported too.
    if (held && !H().IsCached(held)) H().Violation("StringRefAssign on a Ref that holds no text of the cache");
    SetRef(ref, text);
    return ref;
}
HOST_CDECL void* DynamicCast(void* object, std::uint32_t delta, const void* from, const void* to, std::uint32_t ref) {
    H().LogCall("HostDynamicCast", {A(object), delta, A(from), A(to), ref});
    // The type records are told apart by address alone, and one pair is known: form to movement
    // type. Any other pair, or a null object, answers null as a failed cast does.
    if (!object || A(from) != address::kFormTypeRecord || A(to) != address::kMovementTypeRecord)
        return nullptr;
    return H().MovementFor(object);
}
HOST_MEMBER void DeleteForm(void* manager, void* form) {
    if (manager != static_cast<void*>(H().Manager())) H().Violation("DeleteForm on another object");
    H().LogCall("PersistentFormManager::DeleteForm", {A(form)});
    H().Invalidate(form);
}
HOST_MEMBER void ValueRelease(ScriptValue* cell) {
    // Logged before the release, while the cell still shows the type and payload being given up.
    H().LogCall("ScriptValueRelease", {A(cell), TypeOf(cell), PayloadOf(cell)});
    H().ReleaseCell(cell);
    // Runs inside the routine once the cell is released, so a test can change the host's state
    // before the caller goes on.
    if (H().Faults().afterValueRelease) H().Faults().afterValueRelease();
}
HOST_MEMBER ScriptValue* ValueCopy(ScriptValue* destination, const ScriptValue* source) {
    H().LogCall("ScriptValueCopy", {A(destination), A(source), TypeOf(source), PayloadOf(source)});
    // The planned failure leaves the destination untouched and returns it just as a successful
    // copy does, so the caller can notice only by looking at the cell.
    if (H().Faults().valueCopyKeepsDestination) return destination;
    // The copy is taken before the destination is released. With source and destination the same
    // cell, the other order would read a value already given up.
    const ScriptValue copy = H().CopyCell(*source);
    H().ReleaseCell(destination);
    *destination = copy;
    return destination;
}
HOST_MEMBER void BindToHandle(void* policy, ScriptObjectIdentity** identity, ObjectHandle handle) {
    H().LogCall("BindIdentityToHandle", {A(policy), A(identity), A(*identity), handle});
    // Bind adds a count for the binding, so a caller that created the identity still has its own
    // count to release.
    H().Bind(*identity, handle);
}
HOST_MEMBER void ClassInfoDestruct(ScriptClassInfo* classInfo) {
    H().LogCall("ScriptClassInfoDestruct", {A(classInfo)});
    // This routine checks and frees nothing; the memory remains the caller's to give back to the
    // heap. A class info of the registry carries the registry's own reference, so balanced callers
    // never bring it down to destruction.
    if (H().FormTypeOfClassInfo(classInfo) != 0xFFFFFFFF) H().Violation("a class info of the registry was destroyed");
    else if (U32(classInfo, class_info_at::kRefCount) != 0) H().Violation("a class info destroyed with a count left");
}
HOST_MEMBER void IdentityDestruct(ScriptObjectIdentity* identity) {
    H().LogCall("ScriptIdentityDestruct", {A(identity)});
    // Takes the identity out of the table and drops its class count, but leaves the block
    // allocated. The caller frees it afterwards, as HostRelease does with its own call to Free.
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
    // Interned, so the names outlive the caller's buffers. The sweep in Reset keeps them for
    // functions that were added; one built but not added must not have its names read after a
    // reset.
    const char* n = H().Intern(name);
    const char* c = H().Intern(className);
    namespace at = function_at;
    // Requested as the host, so a fault plan aimed at the plugin does not refuse it. A count of 0
    // still gets room for one entry, which gives NativeRelease a block to free in that case too.
    auto* params = static_cast<std::uint8_t*>(
        H().Allocate(at::kParamEntrySize * (count ? count : 1), Host::Requester::kHost));
    // Each entry starts with a distinct word, 0x9A900002 for the third, so an overwritten or
    // shifted entry can be recognised. A type word still holding 0xEEEEEEEE was never filled in.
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
    // The half words go in as two bytes each, because a 32-bit store would run over the field
    // beside them.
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
    // Only the parameter table is a heap block of this object; the names belong to the string
    // cache. Clearing the words below makes a second release harmless, since Free ignores null,
    // and stops the object from keeping its texts in the cache.
    H().Free(Ptr(o, at::kParams));
    PutU32(o, at::kName, 0);
    PutU32(o, at::kClassName, 0);
    PutU32(o, at::kParams, 0);
}
HOST_MEMBER std::uint32_t EntryA(IFunction* fn, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    H().LogCall("HostNativeEntryA", {A(fn), a, b, c});
    // Each argument lands in bits of its own while it is small, so the answer shows which value
    // arrived where. For a=1, b=2, c=3 it is 0xA0030201; with b and c swapped it would be
    // 0xA0020301.
    return 0xA0000000u ^ a ^ (b << 8) ^ (c << 16);
}
HOST_MEMBER std::uint32_t EntryB(IFunction* fn, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    H().LogCall("HostNativeEntryB", {A(fn), a, b, c, d});
    // Four arguments are spaced six bits apart, so values below 64 do not overlap. All four being
    // 1 gives 0xB0041041.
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
HOST_MEMBER std::uint32_t ArgBase(ArgumentList* list, const void* frame) {
    H().LogCall("HostArgBaseIndex", {A(list), A(frame)});
    // The frame must point back at the very list it is passed with. A mismatch is reported, and
    // the call is then answered from the list all the same.
    if (Ptr(frame, kFrameArgumentsAt) != list) H().Violation("argument base asked with a foreign frame");
    return list->base;
}
HOST_MEMBER ScriptValue* ArgValue(ArgumentList* list, const void* frame, std::uint32_t index, std::uint32_t position) {
    H().LogCall("HostArgValueAt", {A(list), A(frame), index, position});
    if (Ptr(frame, kFrameArgumentsAt) != list) H().Violation("argument asked with a foreign frame");
    // The index counts from the position the call's arguments start at: position 2 and index 1
    // read cells[3], which needs at least four cells.
    const std::size_t at = std::size_t{position} + index;
    if (at >= list->cells.size()) {
        H().Violation("argument " + std::to_string(index) + " asked beyond the call's arguments");
        static ScriptValue none{};
        // The spare cell is shared by all misses and cleared on each, so what a caller wrote into
        // it after one miss does not show in the next. It also means that a later miss wipes the
        // cell an earlier one answered.
        none = {};
        return &none;
    }
    return &list->cells[at];
}

// ---- registry slots
HOST_MEMBER bool ClassInfoForType(void*, std::uint32_t formType, ScriptClassInfo** out) {
    H().LogCall("ScriptRegistry::ClassInfoForType", {formType, A(out)});
    FaultPlan& f = H().Faults();
    if (f.classInfoForTypeFails || f.classInfoMissing.count(formType)) return false;
    ScriptClassInfo* ci = H().ClassInfo(formType);
    if (!ci) return false;
    // A negative count sets no limit. Starting from 2, two requests are answered and the third is
    // refused. Requests already turned down above do not use up an answer.
    if (f.classInfoAnswers == 0) return false;
    if (f.classInfoAnswers > 0) --f.classInfoAnswers;
    if (f.classInfoNotKept) {
        // The caller's release is the last: it destroys and frees this one.
        auto* own = static_cast<ScriptClassInfo*>(H().Allocate(class_info_at::kSize, Host::Requester::kHost));
        // This single count belongs to the caller. The object is not entered in classes_, so
        // ClassInfoDestruct accepts its destruction once the count is 0.
        PutU32(own, class_info_at::kRefCount, 1);
        PutPtr(own, class_info_at::kName, ClassNameOf(ci));
        *out = own;
        return true;
    }
    // The caller receives a reference of its own and must release it; one left over shows in the
    // class counts of TakeBalance.
    __atomic_add_fetch(ClassRefCount(ci), 1, __ATOMIC_SEQ_CST);
    *out = ci;
    return true;
}
HOST_MEMBER bool FormTypeOfClass(void*, const void* name, std::uint32_t* out) {
    H().LogCall("ScriptRegistry::FormTypeOfClass", {A(name), A(out)}, Text(RefText(name)));
    if (H().Faults().formTypeOfClassFails) return false;
    // The name arrives as a text reference, not as a plain text. Text turns a null one into
    // "<null>", which no registered class is called, so it ends as an unknown class.
    ScriptClassInfo* ci = H().ClassByName(Text(RefText(name)));
    if (!ci) return false;
    *out = H().FormTypeOfClassInfo(ci);
    return true;
}
HOST_MEMBER bool CreateObject(void*, const void* name, ScriptObjectIdentity** out) {
    H().LogCall("ScriptRegistry::CreateObject", {A(name), A(out)}, Text(RefText(name)));
    const FaultPlan& f = H().Faults();
    if (f.createObjectFails) return false;
    // Reports success while handing out no object, so a caller that tests only the answer goes on
    // with null.
    if (f.createObjectGivesNull) {
        *out = nullptr;
        return true;
    }
    ScriptClassInfo* ci = H().ClassByName(Text(RefText(name)));
    if (!ci) return false;
    *out = H().CreateIdentity(ci);
    // False here means that the heap refused the identity's block, and out is then null. Otherwise
    // the new identity has a count of 1, which the caller owns.
    return *out != nullptr;
}
HOST_MEMBER bool AddFunction(void*, IFunction* fn) {
    H().LogCall("ScriptRegistry::AddFunction", {A(fn)});
    if (!fn) H().Violation("AddFunction with a null object");
    // A null object is stored after being reported, so walks over the added functions must skip
    // null entries.
    H().AddFunction(fn);
    return true;
}
HOST_MEMBER bool ApplyFunctionFlags(void*, const char* className, const char* name, std::uint32_t flags) {
    H().LogCall("ScriptRegistry::ApplyFunctionFlags", {flags}, Text(className) + "|" + Text(name));
    return true;
}
HOST_MEMBER bool FindBoundObject(void*, ObjectHandle handle, const char* className,
                                 ScriptObjectIdentity** out) {
    H().LogCall("ScriptRegistry::FindBoundObject", {handle, A(out)}, Text(className));
    if (H().Faults().findBoundObjectFails) return false;
    // The class name must equal that of the bound object exactly. On success the identity carries
    // one more count, which the caller must release.
    if (!H().FindBound(handle, className ? className : "", out)) return false;
    // The hook runs after the caller's count was taken, so it may unbind the object without that
    // alone ending its life.
    if (H().Faults().afterFind) H().Faults().afterFind(*out);
    return true;
}
HOST_MEMBER HandlePolicy* HandlePolicyOf(void*) {
    H().LogCall("ScriptRegistry::HandlePolicyOf", {});
    return H().Policy();
}
// Kept at file level because the slot has to answer it without a state of its own. It is null
// until Install sets it.
void* theBindPolicy = nullptr;
HOST_MEMBER void* BindPolicyOf(void*) {
    H().LogCall("ScriptRegistry::BindPolicyOf", {});
    return theBindPolicy;
}

// ---- handle policy slots
bool OfType(std::uint32_t formType, ObjectHandle handle) {
    const FormRecord* rec = H().RecordByHandle(handle);
    // The general form type matches every known handle, and any other type must match exactly.
    // Validity is not looked at here, so a caller that cares about it must check the record as
    // well.
    return rec && (formType == form_code::kForm || rec->formType == formType);
}
HOST_MEMBER bool IsHandleOfType(void*, std::uint32_t formType, ObjectHandle handle) {
    H().LogCall("HandlePolicy::IsHandleOfType", {formType, handle});
    return !H().Faults().handlesNotOfType.count(handle) && OfType(formType, handle);
}
HOST_MEMBER bool IsHandleValid(void*, ObjectHandle handle) {
    H().LogCall("HandlePolicy::IsHandleValid", {handle});
    const FormRecord* rec = H().RecordByHandle(handle);
    return rec && rec->valid;
}
HOST_MEMBER ObjectHandle InvalidHandle(void*) {
    H().LogCall("HandlePolicy::InvalidHandle", {});
    return Host::kInvalidHandle;
}
HOST_MEMBER ObjectHandle MakeHandle(void*, std::uint32_t formType, const void* form) {
    H().LogCall("HandlePolicy::MakeHandle", {formType, A(form)});
    // The form type is logged but has no part in the answer; the handle follows from the form
    // alone.
    return H().Faults().makeHandleGivesInvalid ? Host::kInvalidHandle : H().HandleOf(form);
}
// What a resolution answers when the test plans another answer for it.
void* PlannedResolution(ObjectHandle handle, void* usual) {
    FaultPlan& plan = H().Faults();
    if (plan.resolutions.empty()) return usual;
    // Resolutions are counted for each handle separately and from 0, so a plan with nth 1 changes
    // the second one and leaves the others as usual. Nothing is counted while no resolutions are
    // planned.
    const long nth = plan.resolutionsSeen[handle]++;
    for (FaultPlan::Resolution& r : plan.resolutions)
        if (r.handle == handle && r.nth == nth) return r.answer(usual);
    return usual;
}
HOST_MEMBER void* ResolveHandle(void*, std::uint32_t formType, ObjectHandle handle) {
    H().LogCall("HandlePolicy::ResolveHandle", {formType, handle});
    const FormRecord* rec = H().RecordByHandle(handle);
    // The usual answer is null for a handle that is unknown, no longer valid or of another type.
    // It passes through the plan even then, so failed resolutions are counted and a plan can
    // replace them.
    return PlannedResolution(handle, rec && rec->valid && OfType(formType, handle) ? rec->bytes : nullptr);
}
HOST_MEMBER void RetainHandleSlot(void*, ObjectHandle handle) {
    H().LogCall("HandlePolicy::RetainHandle", {handle});
    // Checked before the count moves: if an object is bound to the handle, its lock bit must be
    // set. A handle with no bound object passes. HostRetain and HostRelease bypass this slot and
    // move the count while they hold the identity's lock.
    H().CheckHandleMoveLocked(handle, "HandlePolicy::RetainHandle");
    H().RetainHandle(handle);
}
HOST_MEMBER void ReleaseHandleSlot(void*, ObjectHandle handle) {
    H().LogCall("HandlePolicy::ReleaseHandle", {handle});
    H().CheckHandleMoveLocked(handle, "HandlePolicy::ReleaseHandle");
    H().ReleaseHandle(handle);
}

// Slots the plugin must never call: each reports its number and stops.
template <int Slot>
HOST_MEMBER void Unexpected(void*) {
    // A virtual call does not tell the callee its slot number, so each slot has its own instance
    // of this function. It never returns, so it does not matter what arguments the real slot would
    // take.
    H().Violation("unexpected call of virtual slot " + std::to_string(Slot));
    // std::abort need not flush open streams, so buffered output is written out first.
    std::fflush(nullptr);
    std::abort();
}
// The index sequence is expanded into one assignment for each slot: for three slots, slots 0, 1
// and 2 receive Unexpected<0>, Unexpected<1> and Unexpected<2>.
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

// The order matters: the range is mapped before it is written, the filler goes in before the
// thunks it would otherwise wipe out, and the data words are set last, when the objects they point
// to exist.
void Installer::Install(Host& host) {
    namespace a = address;
    const Thunk thunks[] = {
        {a::kHeapAllocate, reinterpret_cast<const void*>(&HeapAllocate)},
        {a::kHeapFree, reinterpret_cast<const void*>(&HeapFree)},
        {a::kStringRefConstruct, reinterpret_cast<const void*>(&RefConstruct)},
        {a::kStringRefAssign, reinterpret_cast<const void*>(&RefAssign)},
        {a::kDynamicCast, reinterpret_cast<const void*>(&DynamicCast)},
        {a::kPersistentFormDelete, reinterpret_cast<const void*>(&DeleteForm)},
        {a::kScriptValueRelease, reinterpret_cast<const void*>(&ValueRelease)},
        {a::kScriptValueCopy, reinterpret_cast<const void*>(&ValueCopy)},
        {a::kBindIdentityToHandle, reinterpret_cast<const void*>(&BindToHandle)},
        {a::kScriptClassInfoDestruct, reinterpret_cast<const void*>(&ClassInfoDestruct)},
        {a::kScriptIdentityDestruct, reinterpret_cast<const void*>(&IdentityDestruct)},
        {a::kNativeFunctionInit, reinterpret_cast<const void*>(&NativeInit)},
        {a::kNativeFunctionRelease, reinterpret_cast<const void*>(&NativeRelease)},
        {a::kNativeEntryA, reinterpret_cast<const void*>(&EntryA)},
        {a::kNativeEntryB, reinterpret_cast<const void*>(&EntryB)},
        {a::kNativeEntryC, reinterpret_cast<const void*>(&EntryC)},
        {a::kNativeEntryD, reinterpret_cast<const void*>(&EntryD)},
        {a::kArgBaseIndex, reinterpret_cast<const void*>(&ArgBase)},
        {a::kArgValueAt, reinterpret_cast<const void*>(&ArgValue)},
    };
    // Compares the two lengths only. A routine address added to the list without a thunk here
    // stops the build, but a thunk entered under the wrong address does not; the address left out
    // would keep its int3 filler.
    static_assert(std::size(thunks) == std::size(kRoutineAddresses));

    // Starting from the largest and the smallest value lets the first address replace both.
    // Routines at 0x1000 and 0x5000 with thunks of 7 bytes would give the range 0x1000 up to, but
    // not including, 0x5007.
    std::uintptr_t low = ~std::uintptr_t{0}, high = 0;
    for (const NamedAddress& routine : kRoutineAddresses) {
        low = std::min(low, routine.address);
        high = std::max(high, routine.address + kRoutineThunkBytes);
    }
    for (const NamedAddress& data : kDataAddresses) {
        low = std::min(low, data.address);
        // Every data address is given the longest size, however short its own data, so the end of
        // the range covers the zeroing below.
        high = std::max(high, data.address + kLongestDataBytes);
    }
    MapFixedRange(low, high);
    // Every byte of the range but the data words is int3, so that a call a
    // byte off a routine's address traps at once instead of running into the
    // thunk's middle (in the game it would land in another routine's code).
    std::memset(reinterpret_cast<void*>(low), 0xCC, high - low);
    for (const NamedAddress& data : kDataAddresses)
        std::memset(reinterpret_cast<void*>(data.address), 0, kLongestDataBytes);

    // The thunks go in after the data words are zeroed, so the clearing cannot reach into a
    // finished thunk.
    for (const Thunk& t : thunks) WriteRoutineThunk(t.address, t.target);
    // The bytes were written as data and will be run as instructions; this makes sure that no
    // stale ones are fetched.
    __builtin___clear_cache(reinterpret_cast<char*>(low), reinterpret_cast<char*>(high));

    // Virtual tables: every slot traps but those the plugin may call. Each
    // object's first word is its table.
    static void* registrySlots[registry_slot::kCount];
    // The traps must go in before the real slots, which they would otherwise overwrite. The table
    // is static because the registry object keeps pointing at it after this function returns.
    FillTraps(registrySlots, std::make_index_sequence<registry_slot::kCount>{});
    registrySlots[registry_slot::kClassInfoForType] = reinterpret_cast<void*>(&ClassInfoForType);
    registrySlots[registry_slot::kFormTypeOfClass] = reinterpret_cast<void*>(&FormTypeOfClass);
    registrySlots[registry_slot::kCreateObject] = reinterpret_cast<void*>(&CreateObject);
    registrySlots[registry_slot::kAddFunction] = reinterpret_cast<void*>(&AddFunction);
    registrySlots[registry_slot::kApplyFunctionFlags] = reinterpret_cast<void*>(&ApplyFunctionFlags);
    registrySlots[registry_slot::kFindBoundObject] = reinterpret_cast<void*>(&FindBoundObject);
    registrySlots[registry_slot::kHandlePolicyOf] = reinterpret_cast<void*>(&HandlePolicyOf);
    registrySlots[registry_slot::kBindPolicyOf] = reinterpret_cast<void*>(&BindPolicyOf);
    static void* policySlots[policy_slot::kCount];
    FillTraps(policySlots, std::make_index_sequence<policy_slot::kCount>{});
    policySlots[policy_slot::kIsHandleOfType] = reinterpret_cast<void*>(&IsHandleOfType);
    policySlots[policy_slot::kIsHandleValid] = reinterpret_cast<void*>(&IsHandleValid);
    policySlots[policy_slot::kInvalidHandle] = reinterpret_cast<void*>(&InvalidHandle);
    policySlots[policy_slot::kMakeHandle] = reinterpret_cast<void*>(&MakeHandle);
    policySlots[policy_slot::kResolveHandle] = reinterpret_cast<void*>(&ResolveHandle);
    policySlots[policy_slot::kRetainHandle] = reinterpret_cast<void*>(&RetainHandleSlot);
    policySlots[policy_slot::kReleaseHandle] = reinterpret_cast<void*>(&ReleaseHandleSlot);

    // Makes a zeroed block and, if a table is given, stores its address in the first word. The
    // blocks are not freed, because the host and the fixed data words refer to them from then on.
    auto object = [](std::uint32_t bytes, void* const* table) {
        auto* o = new std::uint8_t[bytes]();
        if (table) PutPtr(o, 0, table);
        return o;
    };
    // Four bytes hold just the table pointer of a 32-bit program. The slot functions ignore the
    // object they are called on and find their state through Host::Get, so nothing more is needed.
    host.registry_ = reinterpret_cast<ScriptRegistry*>(object(4, registrySlots));
    host.policy_ = reinterpret_cast<HandlePolicy*>(object(4, policySlots));
    // This object has no virtual table, and BindToHandle does no more with the pointer than log
    // it.
    theBindPolicy = new std::uint32_t[4]{0x42494E44, 0, 0, 0};
    host.bindPolicy_ = static_cast<BindPolicy*>(theBindPolicy);
    std::uint8_t* vm = object(kVMSize, nullptr);
    // Gives the plugin its way to the registry: from the fixed VM word to the VM, and from there
    // through this field. The registry must therefore be made first.
    PutPtr(vm, kVMRegistryAt, host.registry_);
    host.vm_ = reinterpret_cast<ScriptVM*>(vm);
    // Starts zeroed, the state to which Reset returns it; both use manager_at::kSize, so the two
    // must stay in step.
    host.manager_ = reinterpret_cast<PersistentFormManager*>(object(manager_at::kSize, nullptr));

    auto setWord = [](std::uintptr_t at, const void* value) { PutPtr(reinterpret_cast<void*>(at), 0, value); };
    setWord(a::kHandlePolicyWord, host.policy_);
    setWord(a::kScriptVMWord, host.vm_);
    setWord(a::kManagerWord, host.manager_);
    // The names are copied to the record addresses themselves, not pointed to from there.
    // DynamicCast compares those addresses and does not read the names.
    std::memcpy(reinterpret_cast<void*>(a::kFormTypeRecord), kFormTypeName, sizeof kFormTypeName);
    std::memcpy(reinterpret_cast<void*>(a::kMovementTypeRecord), kMovementTypeName, sizeof kMovementTypeName);
}

void InstallAtFixedAddresses(Host& host) { Installer::Install(host); }

}  // namespace testhost
