#pragma once
// A light form: eleven 32-bit words addressed by channel number.

#include <array>
#include <cstdint>

#include "host/form_type.h"

struct TESObjectLIGH {
    static constexpr std::uint32_t kFormType = form_type::kTESObjectLIGH;
    static constexpr std::uint16_t kDurationOffset = 0x78;
    static constexpr std::uint16_t kRadiusOffset = 0x7C;
    // Channel n is the word at kChannelOffsets[n]; +0x8C, +0x90, +0xA0 and
    // +0xA4 have no channel.
    static constexpr std::array<std::uint16_t, 11> kChannelOffsets{
        kDurationOffset, kRadiusOffset, 0x80, 0x84, 0x88, 0x94, 0x98, 0x9C, 0xA8, 0xAC, 0xB0};
};
static_assert(TESObjectLIGH::kChannelOffsets[0] == TESObjectLIGH::kDurationOffset);
static_assert(TESObjectLIGH::kChannelOffsets[1] == TESObjectLIGH::kRadiusOffset);
