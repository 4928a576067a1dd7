/*
 * Moves single 32-bit words between scripts and a light, at offsets that the light's type
 * supplies. Every access passes through ReadWord or WriteWord after the caller has checked the
 * pointer and, for channels, the index, as those two check nothing themselves.
 */
#include "functions/lights.h"

#include "host/field.h"

namespace {
constexpr UInt32 kNoValue = 0xFFFFFFFFu;  // -1 to a script
constexpr std::uint8_t kWord = 4;

UInt32 ReadWord(const TESObjectLIGH* light, std::uint16_t offset) { return ReadField(light, offset, kWord); }
void WriteWord(TESObjectLIGH* light, std::uint16_t offset, UInt32 value) { WriteField(light, offset, kWord, value); }
}  // namespace

UInt32 GetLightDuration(StaticFunctionTag*, TESObjectLIGH* light) {
    return light ? ReadWord(light, TESObjectLIGH::kDurationOffset) : 0;
}
UInt32 GetLightRadius(StaticFunctionTag*, TESObjectLIGH* light) {
    return light ? ReadWord(light, TESObjectLIGH::kRadiusOffset) : 0;
}

// The dedicated setters refuse 0; the channel setter refuses nothing.
void SetLightDuration(StaticFunctionTag*, TESObjectLIGH* light, UInt32 value) {
    if (light && value != 0) WriteWord(light, TESObjectLIGH::kDurationOffset, value);
}
void SetLightRadius(StaticFunctionTag*, TESObjectLIGH* light, UInt32 value) {
    if (light && value != 0) WriteWord(light, TESObjectLIGH::kRadiusOffset, value);
}

UInt32 GetLightInt(StaticFunctionTag*, TESObjectLIGH* light, UInt32 channel) {
    // Eleven channels make 0 to 10 valid, so 11 answers -1. A channel that holds 0xFFFFFFFF reads
    // the same.
    if (channel >= TESObjectLIGH::kChannelOffsets.size() || !light) return kNoValue;
    return ReadWord(light, TESObjectLIGH::kChannelOffsets[channel]);
}
void SetLightInt(StaticFunctionTag*, TESObjectLIGH* light, UInt32 channel, UInt32 value) {
    // The index is unsigned, so a script's -1 arrives as 0xFFFFFFFF and this one comparison
    // refuses it too.
    if (!light || channel >= TESObjectLIGH::kChannelOffsets.size()) return;
    WriteWord(light, TESObjectLIGH::kChannelOffsets[channel], value);
}
