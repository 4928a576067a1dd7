#pragma once
// A light's duration, radius and its eleven channel words, moved as raw bits.

#include <cstdint>

#include "host/light.h"
#include "script/function_types.h"

std::uint32_t GetLightDuration(StaticFunctionTag*, TESObjectLIGH* light);
void SetLightDuration(StaticFunctionTag*, TESObjectLIGH* light, std::uint32_t value);
std::uint32_t GetLightRadius(StaticFunctionTag*, TESObjectLIGH* light);
void SetLightRadius(StaticFunctionTag*, TESObjectLIGH* light, std::uint32_t value);
std::uint32_t GetLightInt(StaticFunctionTag*, TESObjectLIGH* light, std::uint32_t channel);
void SetLightInt(StaticFunctionTag*, TESObjectLIGH* light, std::uint32_t channel, std::uint32_t value);
