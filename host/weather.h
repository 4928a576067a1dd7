#pragma once
// A weather form: thirteen unsigned fields of 8, 16 and 32 bits, addressed by
// channel number, filling +0x558 to +0x56B without a gap.

#include <array>
#include <cstdint>

#include "host/form_type.h"

struct TESWeather {
    static constexpr std::uint32_t kFormType = form_type::kTESWeather;
    struct Channel {
        std::uint16_t offset;
        std::uint8_t bytes;
    };
    static constexpr std::array<Channel, 13> kChannels{{
        {0x558, 1}, {0x559, 1}, {0x55A, 1}, {0x55B, 1}, {0x55C, 1}, {0x55D, 1},
        {0x55E, 2}, {0x560, 4}, {0x564, 4},
        {0x568, 1}, {0x569, 1}, {0x56A, 1}, {0x56B, 1},
    }};
};

// The table is contiguous: each field starts where the previous one ends.
constexpr bool WeatherChannelsContiguous() {
    for (std::size_t i = 1; i < TESWeather::kChannels.size(); ++i) {
        const auto& prev = TESWeather::kChannels[i - 1];
        if (prev.offset + prev.bytes != TESWeather::kChannels[i].offset) return false;
    }
    const auto& last = TESWeather::kChannels.back();
    return TESWeather::kChannels.front().offset == 0x558 && last.offset + last.bytes == 0x56C;
}
static_assert(WeatherChannelsContiguous());
