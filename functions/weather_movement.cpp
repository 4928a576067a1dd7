#include "functions/weather_movement.h"

#include <bit>

#include "host/field.h"
#include "host/movement.h"
#include "host/routines.h"

namespace {
constexpr UInt32 kNoValue = 0xFFFFFFFFu;  // -1 to a script

// The movement-type form behind any form, or null; offsets are taken from
// the cast's answer, not from the form given.
MovementTypeForm* AsMovementType(TESForm* form) {
    return static_cast<MovementTypeForm*>(HostDynamicCast(form, TESFormTypeRecord(), MovementTypeFormTypeRecord()));
}

// The float at row and column, or null when the pair table has no such element.
float* TableElement(MovementTypeForm* movement, UInt32 row, UInt32 column) {
    const std::uint64_t index = 2ull * row + column;
    if (!movement || column > 1 || index >= MovementTypeForm::kFloatCount) return nullptr;
    return &movement->table[index];
}
}  // namespace

UInt32 GetWeatherInt(StaticFunctionTag*, TESWeather* weather, UInt32 channel) {
    if (channel >= TESWeather::kChannels.size() || !weather) return kNoValue;
    const auto& field = TESWeather::kChannels[channel];
    return ReadField(weather, field.offset, field.bytes);
}

void SetWeatherInt(StaticFunctionTag*, TESWeather* weather, UInt32 channel, UInt32 value) {
    if (!weather || channel >= TESWeather::kChannels.size()) return;
    const auto& field = TESWeather::kChannels[channel];
    WriteField(weather, field.offset, field.bytes, value);
}

FloatResult GetMovementType(StaticFunctionTag*, TESForm* form, UInt32 row, UInt32 column) {
    const float* element = TableElement(AsMovementType(form), row, column);
    return {element ? std::bit_cast<UInt32>(*element) : 0u};
}

void SetMovementType(StaticFunctionTag*, TESForm* form, UInt32 row, UInt32 column, float value) {
    if (float* element = TableElement(AsMovementType(form), row, column)) *element = value;
}
