#pragma once
// A weather's thirteen channel fields, and one float of a movement type's
// table of float pairs.

#include <cstdint>

#include "host/form.h"
#include "host/weather.h"
#include "script/function_types.h"

std::uint32_t GetWeatherInt(StaticFunctionTag*, TESWeather* weather, std::uint32_t channel);
void SetWeatherInt(StaticFunctionTag*, TESWeather* weather, std::uint32_t channel, std::uint32_t value);
FloatResult GetMovementType(StaticFunctionTag*, TESForm* form, std::uint32_t row, std::uint32_t column);
void SetMovementType(StaticFunctionTag*, TESForm* form, std::uint32_t row, std::uint32_t column, float value);
