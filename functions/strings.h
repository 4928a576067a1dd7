#pragma once
// Text utilities: a hexadecimal parser and a cutter of decimals.

#include "script/function_types.h"

UInt32 HexString2Int(StaticFunctionTag*, StringCache::Ref text);
StringCache::Ref StringDecimals(StaticFunctionTag*, StringCache::Ref text, UInt32 decimals);
