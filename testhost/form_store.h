#pragma once
// The simulated host's form records and plain blocks, each with guard bytes
// on both sides, the form handles, and the snapshots that show which bytes a
// call changed.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "host/script_vm.h"
#include "testhost/host_part.h"
#include "testhost/records.h"

namespace testhost {

class FormStore : public virtual HostPart {
public:
    static constexpr ObjectHandle kInvalidHandle = 0xFFFF00000000ull;

    // A new form of the type, `size` bytes of canary, the identifier at +0x0C.
    std::uint8_t* NewForm(std::uint32_t formType, std::uint32_t size, std::uint32_t formId = 0);
    FormRecord* FindForm(const void* form);  // null for a block or a pointer into nothing
    const FormRecord* RecordByHandle(ObjectHandle handle) const;
    ObjectHandle HandleOf(const void* form) const;
    void Invalidate(const void* form);  // the form is deleted: its handle no longer valid
    // Makes the form a movement type: the run-time cast answers a separate record.
    std::uint8_t* MakeMovementType(const void* form, std::uint32_t size);
    void* MovementFor(const void* form) const;
    // A plain block with guards, for effect entries, lists and other host data.
    std::uint8_t* NewBlock(std::uint32_t size, std::uint8_t fill = kCanary);
    Snapshot Snap(const void* recordStart) const;  // record (form or block) and guards
    std::vector<long> Changed(const void* recordStart, const Snapshot& before) const;
    // The bytes of a record (form or block), guards included, for checkers
    // that compare many records quickly; empty for an unknown start.
    std::span<const std::uint8_t> RecordBytes(const void* recordStart) const;
    // Every form and block made since the reset, by start address.
    std::vector<const void*> RecordStarts() const;

protected:
    FormStore() = default;

    std::map<const void*, FormRecord> forms_;
    std::map<const void*, std::vector<std::uint8_t>> blockStorage_;
    std::map<ObjectHandle, const void*> formByHandle_;
    std::uint32_t nextHandle_ = 1;
};

}  // namespace testhost
