#pragma once
// A weather's thirteen channel fields, and one float of a movement type's
// table of float pairs.

#include "host/form.h"
#include "host/weather.h"
#include "script/function_types.h"

UInt32 GetWeatherInt(StaticFunctionTag*, TESWeather* weather, UInt32 channel);
void SetWeatherInt(StaticFunctionTag*, TESWeather* weather, UInt32 channel, UInt32 value);
FloatResult GetMovementType(StaticFunctionTag*, TESForm* form, UInt32 row, UInt32 column);
void SetMovementType(StaticFunctionTag*, TESForm* form, UInt32 row, UInt32 column, float value);
