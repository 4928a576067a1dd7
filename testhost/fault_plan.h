#pragma once
// The host's faults a test plans: refusals, missing records and answers that
// differ, each one a path a host keeping its contract may take.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "host/script_vm.h"

namespace testhost {

struct FaultPlan {
    long heapRefuseAfter = -1;       // allocations that still succeed; -1: never refuse
    std::set<long> heapRefuseAt;     // requests (numbered from 0 since the reset, refused ones too) answered with null
    std::uint8_t heapFill = 0;       // the byte every new block is filled with
    bool classInfoForTypeFails = false;
    std::set<std::uint32_t> classInfoMissing;  // form types without a class info
    bool findBoundObjectFails = false;
    bool createObjectFails = false;
    bool createObjectGivesNull = false;
    long classInfoAnswers = -1;  // ClassInfoForType requests still answered, then refused; -1: all
    bool classInfoNotKept = false;  // ClassInfoForType answers a new class info whose one count is the answer's
    bool formTypeOfClassFails = false;  // FormTypeOfClass answers false for every name
    std::set<ObjectHandle> handlesNotOfType;  // IsHandleOfType answers false for these
    bool makeHandleGivesInvalid = false;  // MakeHandle answers the invalid handle
    bool valueCopyKeepsDestination = false;  // ScriptValueCopy leaves its destination as it was
    // Resolutions that answer differently, as when the game deletes or
    // replaces a form between two reads: the nth ResolveHandle of the handle
    // (numbered from 0 since the plan was set) answers what `answer` gives for
    // the usual answer, and `answer` may change records first.
    struct Resolution {
        ObjectHandle handle = 0;
        long nth = 0;
        std::function<void*(void* usual)> answer;
    };
    std::vector<Resolution> resolutions;
    // Runs on the object FindBoundObject answers, before the plugin sees it
    // (a host thread taking its lock, say).
    std::function<void(ScriptObjectIdentity*)> afterFind;
    std::function<void()> afterValueRelease;  // runs after each ScriptValueRelease
    std::map<ObjectHandle, long> resolutionsSeen;  // kept by the host while resolutions is not empty
};

}  // namespace testhost
