#pragma once
// The simulated host's form records, and the snapshots of records and blocks
// compared around a call.

#include <cstdint>
#include <vector>

#include "host/script_vm.h"

namespace testhost {

// A form record with guard bytes on both sides; tests compare snapshots to
// prove which bytes a call changed.
struct FormRecord {
    std::uint32_t formType = 0;
    std::uint32_t size = 0;
    std::uint8_t* bytes = nullptr;  // the form's address
    ObjectHandle handle = 0;
    bool valid = true;
    std::uint8_t* movement = nullptr;  // what the run-time cast answers, if a movement type
    std::vector<std::uint8_t> storage;
};

inline constexpr std::uint32_t kGuardBytes = 64;
inline constexpr std::uint8_t kCanary = 0xCD;

// A record's bytes with its guards, as Snap takes them. Changed lists the
// byte offsets that differ from one (relative to the start of the record, the
// guards' as negative or past-the-end offsets).
using Snapshot = std::vector<std::uint8_t>;

}  // namespace testhost
