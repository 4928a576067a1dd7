#pragma once
// The simulated host: the game's side of every interface the plugin uses,
// installed at the game's fixed addresses. It keeps the heap, the string
// cache, value cells, argument lists, the script registry with its class
// infos, the handle policy, object identities, script arrays and forms, and it
// records every routine and slot the plugin calls so tests can check calls,
// counts and order.
//
// One host per process (the addresses are fixed); Host::Get() installs it.
// The records it shares with tests have headers of their own, gathered here:
// call_log.h, records.h, fault_plan.h, balance.h, argument_list.h.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/script_vm.h"
#include "testhost/argument_list.h"
#include "testhost/balance.h"
#include "testhost/call_log.h"
#include "testhost/facts.h"
#include "testhost/fault_plan.h"
#include "testhost/records.h"
#include "testhost/host_lock.h"

struct TESForm;
struct PersistentFormManager;

namespace sim {

class Host {
public:
    static Host& Get();

    // Back to a fresh host: no forms, blocks, identities, arrays, calls,
    // violations or faults; class info counts as at start. Added function
    // objects and heap blocks stay (DestroyAddedFunctions gives those back);
    // what a test took is checked with Violations, LiveBlocks and TakeBalance.
    void Reset();

    // ---- what the plugin asked ----
    std::vector<Call> Calls() const;
    // Hands over the calls recorded so far, leaving the record empty.
    std::vector<Call> TakeCalls();
    std::vector<Call> CallsTo(std::string_view routine) const;
    std::size_t CountCalls(std::string_view routine) const;
    void ClearCalls();
    void SetRecording(bool on);
    // Unexpected slots and unknown blocks freed; empty when all is well.
    std::vector<std::string> Violations() const;

    // ---- heap ----
    std::size_t LiveBlocks() const;
    bool IsLiveBlock(const void* block) const;
    FaultPlan& Faults() { return faults_; }

    // ---- strings ----
    const char* Intern(std::string_view text);
    // Forgets every interned text but the class infos' names and the names in
    // the added function objects (Reset does this).
    void DropUnnamedStrings();
    std::size_t InternedStrings() const;

    // ---- registry ----
    ScriptRegistry* Registry();
    ScriptVM* VM();
    HandlePolicy* Policy();
    ScriptClassInfo* ClassInfo(std::uint32_t formType);  // null when the type has none
    const char* ClassName(std::uint32_t formType) const;
    std::vector<IFunction*> AddedFunctions() const;
    // Destroys every added function object through slot 0 with flags 1.
    void DestroyAddedFunctions();
    // Hands the added function objects to the caller, who destroys them.
    std::vector<IFunction*> TakeAddedFunctions();

    // ---- forms ----
    // A new form of the type, `size` bytes of canary, the identifier at +0x0C.
    std::uint8_t* NewForm(std::uint32_t formType, std::uint32_t size, std::uint32_t formId = 0);
    FormRecord* FindForm(const void* form);  // null for a block or a pointer into nothing
    ObjectHandle HandleOf(const void* form) const;
    void Invalidate(const void* form);  // the form is deleted: its handle no longer valid
    // Makes the form a movement type: the run-time cast answers a separate record.
    std::uint8_t* MakeMovementType(const void* form, std::uint32_t size);
    // A plain block with guards, for effect entries, lists and other host data.
    std::uint8_t* NewBlock(std::uint32_t size, std::uint8_t fill = kCanary);
    Snapshot Snap(const void* recordStart) const;  // record (form or block) and guards
    std::vector<long> Changed(const void* recordStart, const Snapshot& before) const;
    // The bytes of a record (form or block), guards included, for checkers
    // that compare many records quickly; empty for an unknown start.
    std::span<const std::uint8_t> RecordBytes(const void* recordStart) const;

    // ---- identities and values ----
    // The form's bound script object, made if needed (the host's own count
    // for the binding included).
    ScriptObjectIdentity* IdentityFor(const void* form);
    ScriptObjectIdentity* BoundIdentity(const void* form) const;  // null if none
    void Unbind(ScriptObjectIdentity* identity);  // drops the binding's count
    std::uint32_t CountOf(const ScriptObjectIdentity* identity) const;  // bits 0..30
    long HandleRefs(ObjectHandle handle) const;
    std::size_t LiveIdentities() const;
    // Host-side lock of an identity, as the VM takes it.
    std::uint32_t LockIdentityAsHost(ScriptObjectIdentity* identity);
    void UnlockIdentityAsHost(ScriptObjectIdentity* identity, std::uint32_t saved);

    // Cells as the VM makes them; object and array cells hold a count.
    ScriptValue ObjectCell(const void* form);  // None when form is null
    ScriptValue IdentityCell(ScriptObjectIdentity* identity, ScriptClassInfo* classInfo);
    static ScriptValue IntCell(std::uint32_t v);
    static ScriptValue FloatCell(float v);
    static ScriptValue BoolCell(bool v);
    static ScriptValue NoneCell();
    ScriptValue StringCell(std::string_view text);
    ScriptValue ArrayCell(ScriptTypeId type, const std::vector<ScriptValue>& elements);
    ScriptValue FloatArrayCell(const std::vector<float>& values);
    ScriptValue SpellArrayCell(const std::vector<const void*>& spells);  // null entries give None
    void ReleaseCell(ScriptValue* cell);  // the host's release
    std::size_t LiveArrays() const;
    // A copy of the cell holding its own count, as the VM's copy makes it.
    ScriptValue CopyCell(const ScriptValue& cell);

    // ---- balance ----
    Balance TakeBalance() const;
    CountsDigest TakeDigest() const;
    // The position of a form type's class info in CountsDigest::classRefs, or -1.
    int ClassSlot(std::uint32_t formType) const;
    // Every form and block made since the reset, by start address.
    std::vector<const void*> RecordStarts() const;

    // ---- calls ----
    struct DispatchResult {
        bool answered = false;
        ScriptValue result{};
    };
    // Runs slot 22 of the function with the arguments, as the VM does. The
    // result cell starts as `initialResult`; the caller owns the returned cell.
    DispatchResult Dispatch(IFunction* function, std::vector<ScriptValue> args,
                            ScriptValue initialResult = NoneCell(), std::uint32_t base = 3);
    IFunction* Function(std::string_view name) const;  // an added function by name

    // ---- persistent forms ----
    PersistentFormManager* Manager();
    void SetEnchantmentLists(const std::vector<std::pair<const void*, std::int32_t>>& weapon,
                             const std::vector<std::pair<const void*, std::int32_t>>& armor);

    // ---- host-side routine bodies (called through the installed thunks) ----
    // Logs a call of a routine or slot, as Calls answers it.
    void LogCall(std::string routine, std::initializer_list<std::uint64_t> args, std::string text = {});
    void Violation(std::string what);
    // Who asks the heap: the plugin's requests follow the fault plan; the
    // host's own (class infos, a native function's parameter table) are
    // numbered and counted like every request but never refused.
    enum class Requester { kPlugin, kHost };
    void* Allocate(std::uint32_t size, Requester requester = Requester::kPlugin);
    void Free(void* block);
    void HostRetain(ScriptObjectIdentity* identity);
    void HostRelease(ScriptObjectIdentity* identity);
    void RetainHandle(ObjectHandle handle);
    void ReleaseHandle(ObjectHandle handle);
    // The plugin moves a handle's reference only while it holds the lock of
    // the object bound to the handle.
    void CheckHandleMoveLocked(ObjectHandle handle, std::string_view routine);
    void AddFunction(IFunction* function);
    const FormRecord* RecordByHandle(ObjectHandle handle) const;
    ScriptClassInfo* ClassByName(std::string_view name) const;
    std::uint32_t FormTypeOfClassInfo(const ScriptClassInfo* classInfo) const;
    bool FindBound(ObjectHandle handle, std::string_view className, ScriptObjectIdentity** out);
    ScriptObjectIdentity* CreateIdentity(ScriptClassInfo* classInfo);
    void Bind(ScriptObjectIdentity* identity, ObjectHandle handle);
    void DestructIdentity(ScriptObjectIdentity* identity);
    void ArrayRelease(ScriptArrayObject* array);
    void ArrayRetain(ScriptArrayObject* array);
    bool IsArray(const void* p) const;
    void* MovementFor(const void* form) const;
    static constexpr ObjectHandle kInvalidHandle = 0xFFFF00000000ull;

private:
    Host();
    void Install();
    void MakeClassInfos();
    long& HandleRefSlot(ObjectHandle handle);

    mutable HostLock mutex_;
    std::atomic<bool> recording_{true};
    std::vector<Call> calls_;
    std::vector<std::string> violations_;
    std::set<const void*> blocks_;
    long allocations_ = 0;
    long allocationRequests_ = 0;
    FaultPlan faults_;
    std::set<std::string, std::less<>> strings_;
    std::map<std::uint32_t, ScriptClassInfo*> classes_;
    std::vector<IFunction*> functions_;
    std::map<const void*, FormRecord> forms_;
    std::map<const void*, std::vector<std::uint8_t>> blockStorage_;
    std::map<ObjectHandle, const void*> formByHandle_;
    std::map<ObjectHandle, long> handleRefs_;
    std::map<ObjectHandle, ScriptObjectIdentity*> bound_;
    std::set<ScriptObjectIdentity*> identities_;
    std::set<ScriptArrayObject*> arrays_;
    std::uint32_t nextHandle_ = 1;
    ScriptVM* vm_ = nullptr;
    ScriptRegistry* registry_ = nullptr;
    HandlePolicy* policy_ = nullptr;
    BindPolicy* bindPolicy_ = nullptr;
    PersistentFormManager* manager_ = nullptr;

    friend struct Installer;
};

}  // namespace sim
