#pragma once
// Every count the simulated host keeps for the plugin's sake, whole or folded
// into sums, to compare before and after a call.

#include <cstddef>
#include <cstdint>
#include <map>

#include "host/script_vm.h"

namespace testhost {

// The counts, each by its key.
struct Balance {
    std::size_t liveBlocks = 0;
    std::size_t liveArrays = 0;
    std::map<const ScriptObjectIdentity*, std::uint32_t> identityWords;  // lock words, lock bit included
    std::map<ObjectHandle, long> handleRefs;                              // the non-zero ones
    std::map<std::uint32_t, std::uint32_t> classRefs;                     // class info counts by form type
    std::map<const ScriptArrayObject*, std::uint32_t> arrayRefs;
    std::map<ObjectHandle, const ScriptObjectIdentity*> bindings;
    bool operator==(const Balance&) const = default;
};

// The same counts folded into sums, for checkers that compare them after
// every call: each keyed count adds Mix(key, count) to its sum.
struct CountsDigest {
    std::size_t liveBlocks = 0;
    std::size_t liveArrays = 0;
    std::uint64_t identityWords = 0;
    std::uint64_t handleRefs = 0;  // the non-zero ones
    std::uint64_t arrayRefs = 0;
    std::uint64_t bindings = 0;
    std::uint32_t classRefs[16] = {};  // in the order of the registry's class infos
    static std::uint64_t Mix(std::uint64_t key, std::uint64_t value);
    bool operator==(const CountsDigest&) const = default;
};

}  // namespace testhost
