#pragma once
// What every part of the simulated host shares: its one lock over the
// bookkeeping (host_lock.h), held across parts as one lock, and the fault
// plan a test sets. Each part derives from it virtually, so that the host
// has one of each.

#include "testhost/fault_plan.h"
#include "testhost/host_lock.h"

namespace testhost {

class HostPart {
public:
    FaultPlan& Faults() { return faults_; }

protected:
    HostPart() = default;

    mutable HostLock mutex_;
    FaultPlan faults_;
};

}  // namespace testhost
