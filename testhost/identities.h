#pragma once
// Script objects (identities) as the VM keeps them: the lock word protocol,
// the count that moves with a handle reference, binding to form handles, and
// creation and destruction.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>

#include "host/script_vm.h"
#include "testhost/class_registry.h"
#include "testhost/form_store.h"
#include "testhost/heap.h"

namespace testhost {

class IdentityTable : public virtual HostHeap, public virtual FormStore, public virtual ClassRegistry {
public:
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

    // The routine bodies (called through the installed thunks).
    void HostRetain(ScriptObjectIdentity* identity);
    void HostRelease(ScriptObjectIdentity* identity);
    void RetainHandle(ObjectHandle handle);
    void ReleaseHandle(ObjectHandle handle);
    // The plugin moves a handle's reference only while it holds the lock of
    // the object bound to the handle.
    void CheckHandleMoveLocked(ObjectHandle handle, std::string_view routine);
    bool FindBound(ObjectHandle handle, std::string_view className, ScriptObjectIdentity** out);
    ScriptObjectIdentity* CreateIdentity(ScriptClassInfo* classInfo);
    void Bind(ScriptObjectIdentity* identity, ObjectHandle handle);
    void DestructIdentity(ScriptObjectIdentity* identity);

protected:
    IdentityTable() = default;

    std::map<ObjectHandle, long> handleRefs_;
    std::map<ObjectHandle, ScriptObjectIdentity*> bound_;
    std::set<ScriptObjectIdentity*> identities_;

private:
    long& HandleRefSlot(ObjectHandle handle);
};

}  // namespace testhost
