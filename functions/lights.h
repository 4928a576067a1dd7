#pragma once
// A light's duration, radius and its eleven channel words, moved as raw bits.

#include "host/light.h"
#include "script/function_types.h"

UInt32 GetLightDuration(StaticFunctionTag*, TESObjectLIGH* light);
void SetLightDuration(StaticFunctionTag*, TESObjectLIGH* light, UInt32 value);
UInt32 GetLightRadius(StaticFunctionTag*, TESObjectLIGH* light);
void SetLightRadius(StaticFunctionTag*, TESObjectLIGH* light, UInt32 value);
UInt32 GetLightInt(StaticFunctionTag*, TESObjectLIGH* light, UInt32 channel);
void SetLightInt(StaticFunctionTag*, TESObjectLIGH* light, UInt32 channel, UInt32 value);
