/*
 * Gets and sets 32-bit words inside a light by offset. The public functions do the checking, and
 * the two word helpers pass the offset straight on, so a new caller must rule out a missing light
 * itself.
 */
#include "functions/lights.h"

#include "host/field.h"

namespace {
constexpr std::uint32_t kNoValue = 0xFFFFFFFFu;  // -1 to a script
constexpr std::uint8_t kWord = 4;

std::uint32_t ReadWord(const TESObjectLIGH* light, std::uint16_t offset) { return ReadField(light, offset, kWord); }
void WriteWord(TESObjectLIGH* light, std::uint16_t offset, std::uint32_t value) {
    WriteField(light, offset, kWord, value);
}
}  // namespace

// A missing light answers 0, which a script cannot tell from a stored 0.
std::uint32_t GetLightDuration(StaticFunctionTag*, TESObjectLIGH* light) {
    return light ? ReadWord(light, TESObjectLIGH::kDurationOffset) : 0;
}
std::uint32_t GetLightRadius(StaticFunctionTag*, TESObjectLIGH* light) {
    return light ? ReadWord(light, TESObjectLIGH::kRadiusOffset) : 0;
}

// The dedicated setters refuse 0; the channel setter refuses nothing.
void SetLightDuration(StaticFunctionTag*, TESObjectLIGH* light, std::uint32_t value) {
    if (light && value != 0) WriteWord(light, TESObjectLIGH::kDurationOffset, value);
}
void SetLightRadius(StaticFunctionTag*, TESObjectLIGH* light, std::uint32_t value) {
    if (light && value != 0) WriteWord(light, TESObjectLIGH::kRadiusOffset, value);
}

std::uint32_t GetLightInt(StaticFunctionTag*, TESObjectLIGH* light, std::uint32_t channel) {
    // The bound is tested before the table is indexed. The channel is unsigned, so a script's -1
    // arrives as 0xFFFFFFFF and fails the same test.
    if (channel >= TESObjectLIGH::kChannelOffsets.size() || !light) return kNoValue;
    return ReadWord(light, TESObjectLIGH::kChannelOffsets[channel]);
}
void SetLightInt(StaticFunctionTag*, TESObjectLIGH* light, std::uint32_t channel, std::uint32_t value) {
    if (!light || channel >= TESObjectLIGH::kChannelOffsets.size()) return;
    WriteWord(light, TESObjectLIGH::kChannelOffsets[channel], value);
}
