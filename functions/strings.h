#pragma once
// Text utilities over the host's text: a hexadecimal parser and a cutter of
// decimals.

#include <cstdint>

#include "script/function_types.h"

std::uint32_t HexString2Int(StaticFunctionTag*, StringCache::Ref text);

// Keeps the text up to its first "." (decimals 0) or that "." and at most
// `decimals` characters after it; nothing is rounded. A text without a point,
// a leading point with no decimals, and a text that ends within the decimals
// asked for or right after them are kept whole.
StringCache::Ref StringDecimals(StaticFunctionTag*, StringCache::Ref text, std::uint32_t decimals);
