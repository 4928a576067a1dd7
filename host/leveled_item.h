/*
 * Overlays a host leveled list so the plugin can reach its entry array and one-byte entry count in
 * place, with the asserts pinning each offset.
 */
#pragma once
// A leveled-item list and its 12-byte entries.

#include <cstddef>
#include <cstdint>

#include "host/form_type.h"

struct LeveledEntry {
    std::uint32_t hostWord00;   // 0
    std::uint16_t count;        // 4  how many items the entry yields
    std::uint16_t hostHalf06;   // 6
    std::uint32_t hostWord08;   // 8
};
// Indexing relies on this stride: the count of entries[2] lies at byte 2 * 12 + 4 = 28.
static_assert(sizeof(LeveledEntry) == 12);
static_assert(offsetof(LeveledEntry, count) == 0x04);

struct TESLevItem {
    static constexpr std::uint32_t kFormType = form_type::kTESLevItem;
    std::uint8_t hostBytes00[0x24];  // 00
    LeveledEntry* entries;           // 24
    std::uint8_t hostBytes28[0x02];  // 28
    std::uint8_t entryCount;         // 2A
};
static_assert(offsetof(TESLevItem, entries) == 0x24);
static_assert(offsetof(TESLevItem, entryCount) == 0x2A);
