// Script objects (identities) as the VM keeps them: the lock word protocol,
// the count that moves with a handle reference, binding to form handles, and
// creation and destruction.

#include <thread>

#include "platform/race_annotations.h"
#include "testhost/facts.h"
#include "testhost/identities.h"
#include "testhost/vm_records.h"

namespace testhost {

namespace {
// The one loop of the VM's lock-word protocol: waits while the lock bit is
// set, then moves the word from what it saw to next(seen), again if another
// thread moved it first. Answers the word it saw.
template <class Next>
std::uint32_t MoveLockWord(ScriptObjectIdentity* identity, Next next) {
    for (;;) {
        std::uint32_t seen = __atomic_load_n(LockWordOf(identity), __ATOMIC_RELAXED);
        if (seen & identity_at::kLockBit) {
            std::this_thread::yield();
            continue;
        }
        if (__atomic_compare_exchange_n(LockWordOf(identity), &seen, next(seen), false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST))
            return seen;
    }
}
void StoreLockWord(ScriptObjectIdentity* identity, std::uint32_t word) {
    VELKO_RACE_RELEASE(LockWordOf(identity));
    __atomic_store_n(LockWordOf(identity), word, __ATOMIC_RELEASE);
}
}  // namespace

std::uint32_t IdentityTable::LockIdentityAsHost(ScriptObjectIdentity* identity) {
    const std::uint32_t saved = MoveLockWord(identity, [](std::uint32_t seen) { return seen | identity_at::kLockBit; });
    VELKO_RACE_ACQUIRE(LockWordOf(identity));
    return saved;
}

void IdentityTable::UnlockIdentityAsHost(ScriptObjectIdentity* identity, std::uint32_t saved) {
    StoreLockWord(identity, saved);
}

// A handle's references move with plain accesses, outside the host's lock:
// the identity's lock is what keeps two moves apart, so a move outside it
// shows to the race check as a race on the count.
long& IdentityTable::HandleRefSlot(ObjectHandle handle) {
    std::lock_guard lock(mutex_);
    return handleRefs_[handle];
}

void IdentityTable::RetainHandle(ObjectHandle handle) { ++HandleRefSlot(handle); }

void IdentityTable::ReleaseHandle(ObjectHandle handle) {
    if (--HandleRefSlot(handle) < 0) Violation("handle released more often than retained");
}

void IdentityTable::CheckHandleMoveLocked(ObjectHandle handle, std::string_view routine) {
    const ScriptObjectIdentity* identity = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (auto it = bound_.find(handle); it != bound_.end()) identity = it->second;
    }
    if (identity && !(__atomic_load_n(LockWordOf(identity), __ATOMIC_SEQ_CST) & identity_at::kLockBit))
        Violation(std::string(routine) + " on the handle of an object that is not locked");
}

long IdentityTable::HandleRefs(ObjectHandle handle) const {
    std::lock_guard lock(mutex_);
    auto it = handleRefs_.find(handle);
    return it == handleRefs_.end() ? 0 : it->second;
}

// The VM's own count protocol: the count moves between 1 and 2 under the lock,
// with the handle reference a count above 1 stands for.
void IdentityTable::HostRetain(ScriptObjectIdentity* identity) {
    const std::uint32_t seen = MoveLockWord(
        identity, [](std::uint32_t word) { return word == 1 ? word | identity_at::kLockBit : word + 1; });
    if (seen == 1) {
        VELKO_RACE_ACQUIRE(LockWordOf(identity));
        RetainHandle(HandleOfIdentity(identity));
        StoreLockWord(identity, 2);
    }
}

void IdentityTable::HostRelease(ScriptObjectIdentity* identity) {
    VELKO_RACE_RELEASE_COUNT(LockWordOf(identity));
    const std::uint32_t seen = MoveLockWord(identity, [](std::uint32_t word) {
        if (word == 0) return word;  // left as it is, and reported below
        return word == 2 ? word | identity_at::kLockBit : word - 1;
    });
    if (seen == 0) {
        Violation("identity released below a count of 0");
    } else if (seen == 2) {
        VELKO_RACE_ACQUIRE(LockWordOf(identity));
        ReleaseHandle(HandleOfIdentity(identity));
        StoreLockWord(identity, 1);
    } else if (seen == 1) {
        VELKO_RACE_ACQUIRE_COUNT(LockWordOf(identity));
        DestructIdentity(identity);
        Free(identity);
    }
}

std::uint32_t IdentityTable::CountOf(const ScriptObjectIdentity* identity) const {
    return __atomic_load_n(LockWordOf(identity), __ATOMIC_SEQ_CST) & ~identity_at::kLockBit;
}

ScriptObjectIdentity* IdentityTable::CreateIdentity(ScriptClassInfo* classInfo) {
    auto* identity = static_cast<ScriptObjectIdentity*>(Allocate(identity_at::kSize));
    if (!identity) return nullptr;
    PutPtr(identity, identity_at::kClassInfo, classInfo);
    if (classInfo) __atomic_add_fetch(ClassRefCount(classInfo), 1, __ATOMIC_SEQ_CST);
    SetHandleOfIdentity(identity, kInvalidHandle);
    PutU32(identity, identity_at::kLockWord, 1);
    VELKO_RACE_IGNORE_RANGE(LockWordOf(identity), sizeof(std::uint32_t));  // atomic on every side
    std::lock_guard lock(mutex_);
    identities_.insert(identity);
    return identity;
}

void IdentityTable::Bind(ScriptObjectIdentity* identity, ObjectHandle handle) {
    {
        std::lock_guard lock(mutex_);
        if (!identities_.count(identity)) {
            Violation("bind of an unknown identity");
            return;
        }
        SetHandleOfIdentity(identity, handle);
        bound_[handle] = identity;
    }
    HostRetain(identity);  // the binding holds a count
}

void IdentityTable::Unbind(ScriptObjectIdentity* identity) {
    {
        std::lock_guard lock(mutex_);
        auto it = bound_.find(HandleOfIdentity(identity));
        if (it == bound_.end() || it->second != identity) return;
        bound_.erase(it);
    }
    HostRelease(identity);
}

void IdentityTable::DestructIdentity(ScriptObjectIdentity* identity) {
    std::lock_guard lock(mutex_);
    if (!identities_.erase(identity)) {
        Violation("destruction of an unknown identity");
        return;
    }
    if (auto it = bound_.find(HandleOfIdentity(identity)); it != bound_.end() && it->second == identity) {
        Violation("destruction of an identity that is still bound");
        bound_.erase(it);
    }
    if (ScriptClassInfo* ci = ClassOf(identity); ci && __atomic_sub_fetch(ClassRefCount(ci), 1, __ATOMIC_SEQ_CST) == 0)
        Violation("class info released to 0");
}

bool IdentityTable::FindBound(ObjectHandle handle, std::string_view className, ScriptObjectIdentity** out) {
    ScriptObjectIdentity* identity = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = bound_.find(handle);
        if (it == bound_.end()) return false;
        identity = it->second;
        const ScriptClassInfo* ci = ClassOf(identity);
        if (!ci || !ClassNameOf(ci) || className != ClassNameOf(ci))
            return false;
    }
    HostRetain(identity);
    *out = identity;
    return true;
}

ScriptObjectIdentity* IdentityTable::IdentityFor(const void* form) {
    if (ScriptObjectIdentity* bound = BoundIdentity(form)) return bound;
    const FormRecord* rec = FindForm(form);
    if (!rec) return nullptr;
    ScriptObjectIdentity* identity = CreateIdentity(ClassInfo(rec->formType));
    Bind(identity, rec->handle);
    HostRelease(identity);  // the creation's count; the binding keeps one
    return identity;
}

ScriptObjectIdentity* IdentityTable::BoundIdentity(const void* form) const {
    std::lock_guard lock(mutex_);
    auto f = forms_.find(form);
    if (f == forms_.end()) return nullptr;
    auto it = bound_.find(f->second.handle);
    return it == bound_.end() ? nullptr : it->second;
}

std::size_t IdentityTable::LiveIdentities() const {
    std::lock_guard lock(mutex_);
    return identities_.size();
}

}  // namespace testhost
