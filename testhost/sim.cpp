/*
 * Keeps the game side's state behind one Host object: heap blocks, interned strings, class infos,
 * forms, object identities, arrays and a log of calls. A form leads by its handle to an identity,
 * the identity to a class info, and value cells hold counts on identities and arrays. Maps and
 * sets guarded by one recursive mutex know what is live, so unknown frees and excess releases
 * become recorded violations. Tests build forms and cells, run a function through Dispatch,
 * compare balances or snapshots, then call Reset. Counts on identities are changed by atomic
 * operations on their lock word, outside the mutex.
 */
#include "testhost/sim.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/persistent_forms.h"
#include "host/routines.h"
#include "testhost/thiscall_call.h"

namespace sim {

namespace {
// Script class names a mod author knows, by form type.
struct ClassRow {
    std::uint32_t formType;
    const char* name;
};
constexpr ClassRow kClasses[] = {
    {form_type::kTESForm, "Form"},           {form_type::kTESSound, "Sound"},
    {form_type::kEffectSetting, "MagicEffect"}, {form_type::kEnchantmentItem, "Enchantment"},
    {form_type::kSpellItem, "Spell"},        {form_type::kTESObjectARMO, "Armor"},
    {form_type::kTESObjectLIGH, "Light"},    {form_type::kTESLevItem, "LeveledItem"},
    {form_type::kTESWeather, "Weather"},     {form_type::kBGSPerk, "Perk"},
    {form_type::kBGSSoundDescriptorForm, "SoundDescriptor"},
};

constexpr std::uint32_t kIdentitySize = 0x20;
constexpr std::uint32_t kClassInfoSize = 0x10;

// Cells and call arguments carry pointers as 32-bit words. ReleaseCell and CopyCell turn such
// words back into pointers, so the objects must live at addresses that fit in 32 bits.
std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// Above the basic ids a type id is a class info's address, which is even; the low bit turns it
// into an array of that class. For a class info at 0x5A0010, type 0x5A0010 is an object and
// 0x5A0011 an array.
bool IsObjectKind(ScriptTypeId type) {
    return type == script_type::kObject || (type > script_type::kLastBasic && !(type & 1));
}
bool IsArrayKind(ScriptTypeId type) {
    return (type >= script_type::kObjectArray && type <= script_type::kBoolArray) ||
           (type > script_type::kLastBasic && (type & 1));
}
}  // namespace

void InstallAtFixedAddresses(Host& host);  // install_linux.cpp / install_windows.cpp

// The static's initializer runs once, even with several threads, and the host is never deleted, so
// it outlives other statics. Code reached from Install must use the reference it is given: calling
// Get there would re-enter the initialization.
Host& Host::Get() {
    static Host* host = [] {
        auto* h = new Host();
        h->Install();
        return h;
    }();
    return *host;
}

Host::Host() = default;

void Host::Install() {
    InstallAtFixedAddresses(*this);
    MakeClassInfos();
}

void Host::MakeClassInfos() {
    for (const ClassRow& row : kClasses) {
        auto* ci = static_cast<ScriptClassInfo*>(Allocate(kClassInfoSize));
        // With this reference held, balanced identities never bring the count to 0;
        // DestructIdentity reports a violation if they do.
        ci->refCount = 1;  // the registry's own reference
        ci->name.data = Intern(row.name);
        classes_[row.formType] = ci;
        hostOwnedBlocks_.insert(ci);
    }
}

// ---------------------------------------------------------------- records

void Host::Record(std::string routine, std::initializer_list<std::uint64_t> args, std::string text) {
    // With recording off the call is dropped, not kept for later. Violations ignore the switch.
    std::lock_guard lock(mutex_);
    if (recording_) calls_.push_back(Call{std::move(routine), std::vector<std::uint64_t>(args), std::move(text)});
}

// Takes the mutex itself, yet is called from methods that already hold it, such as Free and
// ReleaseHandle. This works only because the mutex is recursive.
void Host::Violation(std::string what) {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "simulated host: %s\n", what.c_str());
    violations_.push_back(std::move(what));
}

std::vector<Call> Host::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Call> Host::CallsTo(std::string_view routine) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> out;
    for (const Call& c : calls_)
        if (c.routine == routine) out.push_back(c);
    return out;
}

std::size_t Host::CountCalls(std::string_view routine) const { return CallsTo(routine).size(); }

void Host::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void Host::SetRecording(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

std::vector<std::string> Host::Violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

// ---------------------------------------------------------------- heap

void* Host::Allocate(std::uint32_t size) {
    std::lock_guard lock(mutex_);
    if (faults_.heapRefuseAt.count(allocationRequests_++)) return nullptr;
    // A limit of 2 lets two allocations succeed and refuses from the third on; 0 refuses at once
    // and a negative limit switches this off.
    if (faults_.heapRefuseAfter >= 0 && allocations_ >= faults_.heapRefuseAfter) return nullptr;
    ++allocations_;
    // A request for 0 bytes still reserves one, so it gets its own address to track in blocks_.
    // The memory starts zeroed, and a heapFill of 0 leaves it so.
    void* block = std::calloc(1, size ? size : 1);
    if (faults_.heapFill) std::memset(block, faults_.heapFill, size);
    blocks_.insert(block);
    return block;
}

// Ignores the refusals of the fault plan but advances both counters, so requests made here shift
// the numbers that heapRefuseAt and heapRefuseAfter work with.
void* Host::AllocateForHost(std::uint32_t size) {
    std::lock_guard lock(mutex_);
    ++allocationRequests_;
    ++allocations_;
    void* block = std::calloc(1, size ? size : 1);
    if (faults_.heapFill) std::memset(block, faults_.heapFill, size);
    blocks_.insert(block);
    return block;
}

void Host::Free(void* block) {
    std::lock_guard lock(mutex_);
    if (!block) return;
    // Erasing from the set doubles as the check: a second free of the same block, or a pointer
    // from elsewhere, finds nothing to erase and never reaches std::free.
    if (!blocks_.erase(block)) {
        Violation("free of a block the heap did not hand out");
        return;
    }
    hostOwnedBlocks_.erase(block);
    std::free(block);
}

std::size_t Host::LiveBlocks() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

bool Host::IsLiveBlock(const void* block) const {
    std::lock_guard lock(mutex_);
    return blocks_.count(block) != 0;
}

// ---------------------------------------------------------------- strings

const char* Host::Intern(std::string_view text) {
    std::lock_guard lock(mutex_);
    auto it = strings_.find(text);
    if (it == strings_.end()) it = strings_.emplace(text).first;
    return it->c_str();
}

// ---------------------------------------------------------------- registry

ScriptRegistry* Host::Registry() { return registry_; }
ScriptVM* Host::VM() { return vm_; }
HandlePolicy* Host::Policy() { return policy_; }

ScriptClassInfo* Host::ClassInfo(std::uint32_t formType) {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(formType);
    return it == classes_.end() ? nullptr : it->second;
}

const char* Host::ClassName(std::uint32_t formType) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(formType);
    return it == classes_.end() ? nullptr : it->second->name.data;
}

ScriptClassInfo* Host::ClassByName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& [type, ci] : classes_)
        if (ci->name.data && name == ci->name.data) return ci;
    return nullptr;
}

std::uint32_t Host::FormTypeOfClassInfo(const ScriptClassInfo* classInfo) const {
    std::lock_guard lock(mutex_);
    for (const auto& [type, ci] : classes_)
        if (ci == classInfo) return type;
    // Stands for a class info the registry does not know; callers must test for it before using
    // the answer as a form type.
    return 0xFFFFFFFF;
}

void Host::AddFunction(IFunction* function) {
    std::lock_guard lock(mutex_);
    functions_.push_back(function);
}

std::vector<IFunction*> Host::AddedFunctions() const {
    std::lock_guard lock(mutex_);
    return functions_;
}

std::vector<IFunction*> Host::TakeAddedFunctions() {
    std::lock_guard lock(mutex_);
    std::vector<IFunction*> functions;
    functions.swap(functions_);
    return functions;
}

void Host::DestroyAddedFunctions() {
    std::vector<IFunction*> functions;
    {
        std::lock_guard lock(mutex_);
        // The list is emptied before the first object is destroyed, so a lookup made meanwhile
        // cannot find an object that is already gone.
        functions.swap(functions_);
    }
    for (IFunction* f : functions)
        if (f) CallSlot(f, 0, {1});
}

// Asks each object for its name through slot 1 while holding the mutex. The first match in order
// of adding wins, so a later function of the same name stays hidden until the earlier one is taken
// out.
IFunction* Host::Function(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (IFunction* f : functions_) {
        if (!f) continue;
        const auto* ref = reinterpret_cast<const StringCache::Ref*>(CallSlot(f, 1));
        if (ref && ref->data && name == ref->data) return f;
    }
    return nullptr;
}

// ---------------------------------------------------------------- forms

std::uint8_t* Host::NewForm(std::uint32_t formType, std::uint32_t size, std::uint32_t formId) {
    std::lock_guard lock(mutex_);
    FormRecord rec;
    rec.formType = formType;
    rec.size = size;
    rec.storage.assign(size + 2 * kGuardBytes, kCanary);
    rec.bytes = rec.storage.data() + kGuardBytes;
    std::memcpy(rec.bytes + 0x0C, &formId, 4);
    // The first form gets handle 0x100000001. The counter is not set back by Reset, so a handle
    // kept from an earlier test does not match a new form.
    rec.handle = (static_cast<ObjectHandle>(0x0001) << 32) | nextHandle_++;
    std::uint8_t* form = rec.bytes;
    formByHandle_[rec.handle] = form;
    // Moving the record hands over the vector's buffer without copying it, so the form pointer and
    // rec.bytes stay valid.
    forms_.emplace(form, std::move(rec));
    return form;
}

// The pointer is used after the lock is gone. That holds because map nodes stay in place; only
// Reset ends the record's life.
FormRecord* Host::Record(const void* form) {
    std::lock_guard lock(mutex_);
    auto it = forms_.find(form);
    return it == forms_.end() ? nullptr : &it->second;
}

const FormRecord* Host::RecordByHandle(ObjectHandle handle) const {
    std::lock_guard lock(mutex_);
    auto it = formByHandle_.find(handle);
    if (it == formByHandle_.end()) return nullptr;
    // The lookup cannot miss, since both maps gain a form in NewForm and are emptied together in
    // Reset.
    return &forms_.at(it->second);
}

ObjectHandle Host::HandleOf(const void* form) const {
    std::lock_guard lock(mutex_);
    auto it = forms_.find(form);
    return it == forms_.end() ? kInvalidHandle : it->second.handle;
}

// Only clears the flag. The record, its bytes and its handle stay, so lookups still find the form
// and the reader of the record has to check valid.
void Host::Invalidate(const void* form) {
    if (FormRecord* rec = Record(form)) rec->valid = false;
}

// The movement record is a separate guarded block, so Snap and Changed work on it by its own start
// address.
std::uint8_t* Host::MakeMovementType(const void* form, std::uint32_t size) {
    std::uint8_t* movement = NewBlock(size);
    if (FormRecord* rec = Record(form)) rec->movement = movement;
    return movement;
}

void* Host::MovementFor(const void* form) const {
    std::lock_guard lock(mutex_);
    auto it = forms_.find(form);
    return it == forms_.end() ? nullptr : it->second.movement;
}

std::uint8_t* Host::NewBlock(std::uint32_t size, std::uint8_t fill) {
    std::lock_guard lock(mutex_);
    std::vector<std::uint8_t> storage(size + 2 * kGuardBytes, kCanary);
    std::memset(storage.data() + kGuardBytes, fill, size);
    std::uint8_t* start = storage.data() + kGuardBytes;
    blockStorage_.emplace(start, std::move(storage));
    return start;
}

// Looks among forms first, then plain blocks, and copies the guards too. Only an exact start
// address is found; a pointer into the middle gives an empty snapshot.
Snapshot Host::Snap(const void* recordStart) const {
    std::lock_guard lock(mutex_);
    if (auto it = forms_.find(recordStart); it != forms_.end()) return it->second.storage;
    if (auto it = blockStorage_.find(recordStart); it != blockStorage_.end()) return it->second;
    return {};
}

std::vector<long> Host::Changed(const void* recordStart, const Snapshot& before) const {
    const Snapshot now = Snap(recordStart);
    std::vector<long> out;
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i)
        if (now[i] != before[i]) out.push_back(static_cast<long>(i) - static_cast<long>(kGuardBytes));
    return out;
}

// ---------------------------------------------------------------- identities

std::uint32_t Host::LockIdentityAsHost(ScriptObjectIdentity* identity) {
    for (;;) {
        std::uint32_t seen = __atomic_load_n(&identity->lockWord, __ATOMIC_RELAXED);
        if (seen & kIdentityLockBit) {
            std::this_thread::yield();
            continue;
        }
        if (__atomic_compare_exchange_n(&identity->lockWord, &seen, seen | kIdentityLockBit, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST))
            return seen;
    }
}

void Host::UnlockIdentityAsHost(ScriptObjectIdentity* identity, std::uint32_t saved) {
    // One store both restores the count and clears the lock bit. Passing a changed count makes the
    // change visible together with the unlock.
    __atomic_store_n(&identity->lockWord, saved, __ATOMIC_RELEASE);
}

void Host::RetainHandle(ObjectHandle handle) {
    std::lock_guard lock(mutex_);
    ++handleRefs_[handle];
}

void Host::ReleaseHandle(ObjectHandle handle) {
    std::lock_guard lock(mutex_);
    // A handle never retained starts at 0, so releasing it gives -1 and a violation. The negative
    // count stays and shows up in TakeBalance.
    if (--handleRefs_[handle] < 0) Violation("handle released more often than retained");
}

long Host::HandleRefs(ObjectHandle handle) const {
    std::lock_guard lock(mutex_);
    auto it = handleRefs_.find(handle);
    return it == handleRefs_.end() ? 0 : it->second;
}

// The VM's own count protocol: the count moves between 1 and 2 under the lock,
// with the handle reference a count above 1 stands for.
void Host::HostRetain(ScriptObjectIdentity* identity) {
    for (;;) {
        std::uint32_t seen = __atomic_load_n(&identity->lockWord, __ATOMIC_RELAXED);
        if (seen & kIdentityLockBit) {
            std::this_thread::yield();
            continue;
        }
        if (seen == 1) {
            if (__atomic_compare_exchange_n(&identity->lockWord, &seen, seen | kIdentityLockBit, false,
                                            __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
                // Takes the mutex while the lock bit is held. A caller must therefore not hold the
                // mutex when it retains or releases an identity: it could spin on the bit while
                // the bit's holder waits for the mutex.
                RetainHandle(identity->handle);
                __atomic_store_n(&identity->lockWord, 2u, __ATOMIC_RELEASE);
                return;
            }
        } else if (__atomic_compare_exchange_n(&identity->lockWord, &seen, seen + 1, false, __ATOMIC_SEQ_CST,
                                               __ATOMIC_SEQ_CST)) {
            return;
        }
    }
}

// Mirrors HostRetain: 3 to 2 only lowers the count, 2 to 1 also gives back the handle reference,
// and 1 to 0 destroys the identity. A count already at 0 is reported and left alone, as
// subtracting would wrap it.
void Host::HostRelease(ScriptObjectIdentity* identity) {
    for (;;) {
        std::uint32_t seen = __atomic_load_n(&identity->lockWord, __ATOMIC_RELAXED);
        if (seen & kIdentityLockBit) {
            std::this_thread::yield();
            continue;
        }
        if (seen == 0) {
            Violation("identity released below a count of 0");
            return;
        }
        if (seen == 2) {
            if (__atomic_compare_exchange_n(&identity->lockWord, &seen, seen | kIdentityLockBit, false,
                                            __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
                ReleaseHandle(identity->handle);
                __atomic_store_n(&identity->lockWord, 1u, __ATOMIC_RELEASE);
                return;
            }
        } else if (__atomic_compare_exchange_n(&identity->lockWord, &seen, seen - 1, false, __ATOMIC_SEQ_CST,
                                               __ATOMIC_SEQ_CST)) {
            if (seen == 1) {
                // Destruction reads the handle and class info out of the identity, so it has to
                // come before the block is freed.
                DestructIdentity(identity);
                Free(identity);
            }
            return;
        }
    }
}

std::uint32_t Host::CountOf(const ScriptObjectIdentity* identity) const {
    return __atomic_load_n(&identity->lockWord, __ATOMIC_SEQ_CST) & ~kIdentityLockBit;
}

// The caller owns the initial count of 1 and gives it back with HostRelease. Returns null when the
// heap refuses, before any class info count is taken.
ScriptObjectIdentity* Host::CreateIdentity(ScriptClassInfo* classInfo) {
    auto* identity = static_cast<ScriptObjectIdentity*>(Allocate(kIdentitySize));
    if (!identity) return nullptr;
    identity->classInfo = classInfo;
    if (classInfo) __atomic_add_fetch(&classInfo->refCount, 1, __ATOMIC_SEQ_CST);
    identity->handle = kInvalidHandle;
    identity->lockWord = 1;
    std::lock_guard lock(mutex_);
    identities_.insert(identity);
    return identity;
}

void Host::Bind(ScriptObjectIdentity* identity, ObjectHandle handle) {
    {
        std::lock_guard lock(mutex_);
        if (!identities_.count(identity)) {
            Violation("bind of an unknown identity");
            return;
        }
        // The handle must be in place before the count is raised, because going from 1 to 2
        // retains whatever handle the identity holds at that moment.
        identity->handle = handle;
        bound_[handle] = identity;
    }
    HostRetain(identity);  // the binding holds a count
}

void Host::Unbind(ScriptObjectIdentity* identity) {
    {
        std::lock_guard lock(mutex_);
        auto it = bound_.find(identity->handle);
        // Only the identity registered under its handle gives up a count; otherwise a count
        // belonging to someone else would be dropped.
        if (it == bound_.end() || it->second != identity) return;
        // The entry goes first because the release may take the last count, and DestructIdentity
        // reports an identity that is still bound.
        bound_.erase(it);
    }
    HostRelease(identity);
}

// Undoes the registration and the class info count but does not free the memory; HostRelease does
// that afterwards.
void Host::DestructIdentity(ScriptObjectIdentity* identity) {
    std::lock_guard lock(mutex_);
    if (!identities_.erase(identity)) {
        Violation("destruction of an unknown identity");
        return;
    }
    if (auto it = bound_.find(identity->handle); it != bound_.end() && it->second == identity) {
        Violation("destruction of an identity that is still bound");
        bound_.erase(it);
    }
    if (identity->classInfo && __atomic_sub_fetch(&identity->classInfo->refCount, 1, __ATOMIC_SEQ_CST) == 0)
        Violation("class info released to 0");
}

// Succeeds only if the bound identity's class name matches exactly, with no search through related
// classes. On success the caller owns one count; on failure the output is not written.
bool Host::FindBound(ObjectHandle handle, std::string_view className, ScriptObjectIdentity** out) {
    ScriptObjectIdentity* identity = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = bound_.find(handle);
        if (it == bound_.end()) return false;
        identity = it->second;
        if (!identity->classInfo || !identity->classInfo->name.data || className != identity->classInfo->name.data)
            return false;
    }
    HostRetain(identity);
    *out = identity;
    return true;
}

// A new identity has count 1, Bind raises it to 2 and retains the handle, and the release brings
// it back to 1 and returns the handle reference. The result carries no count for the caller, who
// must retain it to keep it beyond the binding.
ScriptObjectIdentity* Host::IdentityFor(const void* form) {
    if (ScriptObjectIdentity* bound = BoundIdentity(form)) return bound;
    const FormRecord* rec = Record(form);
    if (!rec) return nullptr;
    ScriptObjectIdentity* identity = CreateIdentity(ClassInfo(rec->formType));
    Bind(identity, rec->handle);
    HostRelease(identity);  // the creation's count; the binding keeps one
    return identity;
}

ScriptObjectIdentity* Host::BoundIdentity(const void* form) const {
    std::lock_guard lock(mutex_);
    auto f = forms_.find(form);
    if (f == forms_.end()) return nullptr;
    auto it = bound_.find(f->second.handle);
    return it == bound_.end() ? nullptr : it->second;
}

std::size_t Host::LiveIdentities() const {
    std::lock_guard lock(mutex_);
    return identities_.size();
}

// ---------------------------------------------------------------- cells

ScriptValue Host::FloatCell(float v) { return {script_type::kFloat, std::bit_cast<std::uint32_t>(v)}; }

ScriptValue Host::IdentityCell(ScriptObjectIdentity* identity, ScriptClassInfo* classInfo) {
    if (identity) HostRetain(identity);
    // An object of a form type without a script class still is an object cell.
    return {classInfo ? Word(classInfo) : script_type::kObject, Word(identity)};
}

// For a form not seen before, the identity ends with count 2, one for the binding and one for the
// cell, and one handle reference.
ScriptValue Host::ObjectCell(const void* form) {
    if (!form) return NoneCell();
    ScriptObjectIdentity* identity = IdentityFor(form);
    return IdentityCell(identity, identity->classInfo);
}

ScriptValue Host::StringCell(std::string_view text) { return {script_type::kString, Word(Intern(text))}; }

// Takes over the counts the element cells hold: they are copied as they are, and ArrayRelease
// gives them back. The memory comes straight from calloc, so arrays ignore the fault plan and show
// in LiveArrays, not LiveBlocks.
ScriptValue Host::ArrayCell(ScriptTypeId type, const std::vector<ScriptValue>& elements) {
    // An empty array still gets room for one cell, while its count stays 0. Three elements need
    // the header plus 24 bytes.
    const std::size_t bytes = kArrayHeaderBytes + 8 * std::max<std::size_t>(elements.size(), 1);
    auto* array = static_cast<ScriptArrayObject*>(std::calloc(1, bytes));
    array->hostWords00[0] = 1;  // the cell's reference
    array->count = static_cast<std::uint32_t>(elements.size());
    if (!elements.empty()) std::memcpy(array->elements, elements.data(), 8 * elements.size());
    {
        std::lock_guard lock(mutex_);
        arrays_.insert(array);
    }
    return {type, Word(array)};
}

ScriptValue Host::FloatArrayCell(const std::vector<float>& values) {
    std::vector<ScriptValue> cells;
    for (float v : values) cells.push_back(FloatCell(v));
    return ArrayCell(script_type::kFloatArray, cells);
}

ScriptValue Host::SpellArrayCell(const std::vector<const void*>& spells) {
    std::vector<ScriptValue> cells;
    for (const void* s : spells) cells.push_back(ObjectCell(s));
    return ArrayCell(Word(ClassInfo(form_type::kSpellItem)) | script_type::kArrayOfClassBit, cells);
}

void Host::ArrayRetain(ScriptArrayObject* array) { __atomic_add_fetch(&array->hostWords00[0], 1, __ATOMIC_SEQ_CST); }

void Host::ArrayRelease(ScriptArrayObject* array) {
    if (__atomic_sub_fetch(&array->hostWords00[0], 1, __ATOMIC_SEQ_CST) != 0) return;
    // Each element gives up its count before the memory goes; an element that is itself an array
    // comes back here through ReleaseCell.
    for (std::uint32_t i = 0; i < array->count; ++i) ReleaseCell(&array->elements[i]);
    {
        std::lock_guard lock(mutex_);
        arrays_.erase(array);
    }
    std::free(array);
}

bool Host::IsArray(const void* p) const {
    std::lock_guard lock(mutex_);
    return arrays_.count(static_cast<ScriptArrayObject*>(const_cast<void*>(p))) != 0;
}

std::size_t Host::LiveArrays() const {
    std::lock_guard lock(mutex_);
    return arrays_.size();
}

// Gives up what the cell holds; the type word stays.
void Host::ReleaseCell(ScriptValue* cell) {
    if (cell->payload != 0) {
        if (IsObjectKind(cell->type)) {
            HostRelease(reinterpret_cast<ScriptObjectIdentity*>(cell->payload));
        } else if (IsArrayKind(cell->type)) {
            auto* array = reinterpret_cast<ScriptArrayObject*>(cell->payload);
            // The set is asked before the array is touched, so an address it does not hold is
            // reported instead of having its count lowered.
            if (IsArray(array)) ArrayRelease(array);
            else Violation("release of a cell whose array is unknown");
        }
    }
    // Clearing the payload makes a second release of the same cell do nothing. Strings and numbers
    // hold no count, so this is all that happens to them.
    cell->payload = 0;
}

ScriptValue Host::CopyCell(const ScriptValue& cell) {
    if (cell.payload != 0) {
        if (IsObjectKind(cell.type)) HostRetain(reinterpret_cast<ScriptObjectIdentity*>(cell.payload));
        else if (IsArrayKind(cell.type)) ArrayRetain(reinterpret_cast<ScriptArrayObject*>(cell.payload));
    }
    return cell;
}

// ---------------------------------------------------------------- balance

Balance Host::TakeBalance() const {
    // Reads everything under one lock. The identity words keep their lock bit, so a lock left set
    // shows as a difference even when the count is right.
    std::lock_guard lock(mutex_);
    Balance b;
    b.liveBlocks = blocks_.size();
    b.liveArrays = arrays_.size();
    for (const ScriptObjectIdentity* identity : identities_)
        b.identityWords[identity] = __atomic_load_n(&identity->lockWord, __ATOMIC_SEQ_CST);
    for (const auto& [handle, refs] : handleRefs_)
        if (refs != 0) b.handleRefs[handle] = refs;
    for (const auto& [type, ci] : classes_) b.classRefs[type] = __atomic_load_n(&ci->refCount, __ATOMIC_SEQ_CST);
    for (const ScriptArrayObject* array : arrays_) b.arrayRefs[array] = array->hostWords00[0];
    for (const auto& [handle, identity] : bound_) b.bindings[handle] = identity;
    return b;
}

std::vector<const void*> Host::RecordStarts() const {
    std::lock_guard lock(mutex_);
    std::vector<const void*> out;
    for (const auto& [start, rec] : forms_) out.push_back(start);
    for (const auto& [start, storage] : blockStorage_) out.push_back(start);
    // Each map is ordered on its own, but forms and blocks interleave in memory, so the joined
    // list needs sorting.
    std::sort(out.begin(), out.end());
    return out;
}

// ---------------------------------------------------------------- calls

Host::DispatchResult Host::Dispatch(IFunction* function, std::vector<ScriptValue> args, ScriptValue initialResult,
                                    std::uint32_t base) {
    ArgumentList list;
    list.base = base;
    // With base 3 and two arguments, cells 0 to 2 are filler and the arguments sit at 3 and 4. A
    // function that ignores the base reads 0xBAD0BAD0 instead of its argument.
    list.cells.assign(base, ScriptValue{script_type::kInt, 0xBAD0BAD0});  // cells before the call's arguments
    list.cells.insert(list.cells.end(), args.begin(), args.end());
    CallFrame frame{&list};
    ScriptValue receiver = NoneCell();
    DispatchResult out;
    out.result = initialResult;
    constexpr std::uint32_t kCallTag = 0x7A6;
    // Only the low byte of the slot's answer decides; the upper bits are cut off before the test.
    out.answered = static_cast<std::uint8_t>(CallSlot(function, 22,
                                                      {Word(&receiver), Word(registry_), kCallTag, Word(&out.result),
                                                       Word(&frame)})) != 0;
    // Starts at base because the filler cells are integers and hold nothing.
    for (std::size_t i = base; i < list.cells.size(); ++i) ReleaseCell(&list.cells[i]);
    return out;
}

// ---------------------------------------------------------------- persistent forms

PersistentFormManager* Host::Manager() { return manager_; }

void Host::SetEnchantmentLists(const std::vector<std::pair<const void*, std::int32_t>>& weapon,
                               const std::vector<std::pair<const void*, std::int32_t>>& armor) {
    auto fill = [this](HostArray<PersistentFormManager::EnchantmentEntry>& list,
                       const std::vector<std::pair<const void*, std::int32_t>>& entries) {
        // The list lives in a guarded block, so Snap and Changed can show writes to it. An empty
        // list still gets a block of one entry, giving a non-null pointer with a count of 0.
        auto* block = reinterpret_cast<PersistentFormManager::EnchantmentEntry*>(
            NewBlock(static_cast<std::uint32_t>(8 * std::max<std::size_t>(entries.size(), 1))));
        for (std::size_t i = 0; i < entries.size(); ++i)
            block[i] = {static_cast<EnchantmentItem*>(const_cast<void*>(entries[i].first)), entries[i].second};
        list.elements = block;
        list.count = static_cast<std::uint32_t>(entries.size());
    };
    fill(manager_->weaponEnchantments, weapon);
    fill(manager_->armorEnchantments, armor);
}

// ---------------------------------------------------------------- reset

void Host::Reset() {
    std::vector<ScriptObjectIdentity*> identities;
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
        violations_.clear();
        faults_ = FaultPlan{};
        // The identities are copied out so they can be freed below once the tables are empty. They
        // go whatever their count, without HostRelease, so leftover counts raise no violations.
        identities.assign(identities_.begin(), identities_.end());
        bound_.clear();
        identities_.clear();
        for (ScriptArrayObject* a : arrays_) std::free(a);
        arrays_.clear();
        forms_.clear();
        blockStorage_.clear();
        formByHandle_.clear();
        handleRefs_.clear();
        allocations_ = 0;
        allocationRequests_ = 0;
    }
    for (ScriptObjectIdentity* identity : identities) {
        if (identity->classInfo) __atomic_sub_fetch(&identity->classInfo->refCount, 1, __ATOMIC_SEQ_CST);
        Free(identity);
    }
    // The entries lived in blockStorage_, which is now empty; without this the manager would keep
    // pointers to freed memory.
    manager_->weaponEnchantments = {};
    manager_->armorEnchantments = {};
    std::lock_guard lock(mutex_);
    // The class infos outlive the reset, so their counts are set back to the registry's own
    // reference, whatever a test left behind.
    for (auto& [type, ci] : classes_) ci->refCount = 1;
    DropUnnamedStrings();
}

}  // namespace sim
