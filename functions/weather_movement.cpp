#include "functions/weather_movement.h"

#include <bit>

#include "host/field.h"
#include "host/movement.h"
#include "host/routines.h"

namespace {
constexpr std::uint32_t kNoValue = 0xFFFFFFFFu;  // -1 to a script

// The movement-type form behind any form, or null; offsets are taken from
// the cast's answer, not from the form given.
MovementTypeForm* AsMovementType(TESForm* form) {
    return static_cast<MovementTypeForm*>(HostDynamicCast(form, TESFormTypeRecord(), MovementTypeFormTypeRecord()));
}

// The float at row and column, or null when the pair table has no such element.
float* TableElement(MovementTypeForm* movement, std::uint32_t row, std::uint32_t column) {
    const std::uint64_t index = 2ull * row + column;
    if (!movement || column > 1 || index >= MovementTypeForm::kFloatCount) return nullptr;
    return &movement->table[index];
}
}  // namespace

std::uint32_t GetWeatherInt(StaticFunctionTag*, TESWeather* weather, std::uint32_t channel) {
    if (channel >= TESWeather::kChannels.size() || !weather) return kNoValue;
    const auto& field = TESWeather::kChannels[channel];
    return ReadField(weather, field.offset, field.bytes);
}

void SetWeatherInt(StaticFunctionTag*, TESWeather* weather, std::uint32_t channel, std::uint32_t value) {
    if (!weather || channel >= TESWeather::kChannels.size()) return;
    const auto& field = TESWeather::kChannels[channel];
    WriteField(weather, field.offset, field.bytes, value);
}

FloatResult GetMovementType(StaticFunctionTag*, TESForm* form, std::uint32_t row, std::uint32_t column) {
    const float* element = TableElement(AsMovementType(form), row, column);
    return {element ? std::bit_cast<std::uint32_t>(*element) : 0u};
}

void SetMovementType(StaticFunctionTag*, TESForm* form, std::uint32_t row, std::uint32_t column, float value) {
    if (float* element = TableElement(AsMovementType(form), row, column)) *element = value;
}
