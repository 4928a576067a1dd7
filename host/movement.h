#pragma once
// A movement-type form, reached from any form through the host's run-time cast.

#include <cstddef>
#include <cstdint>

struct MovementTypeForm {
    static constexpr std::size_t kFloatCount = 11;  // the host class's table, read as pairs
    std::uint8_t hostBytes00[0x18];  // 00
    float table[kFloatCount];        // 18  row r, column c at 18 + 8r + 4c
};
static_assert(offsetof(MovementTypeForm, table) == 0x18);
