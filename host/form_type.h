#pragma once
// The host's form type codes of the form classes the script functions take or
// return.

#include <cstdint>

namespace form_type {
inline constexpr std::uint32_t kTESForm = 0;
inline constexpr std::uint32_t kTESSound = 0x0F;
inline constexpr std::uint32_t kEffectSetting = 0x12;
inline constexpr std::uint32_t kEnchantmentItem = 0x15;
inline constexpr std::uint32_t kSpellItem = 0x16;
inline constexpr std::uint32_t kTESObjectARMO = 0x1A;
inline constexpr std::uint32_t kTESObjectLIGH = 0x1F;
inline constexpr std::uint32_t kTESLevItem = 0x35;
inline constexpr std::uint32_t kTESWeather = 0x36;
inline constexpr std::uint32_t kBGSPerk = 0x5C;
inline constexpr std::uint32_t kBGSSoundDescriptorForm = 0x80;
}  // namespace form_type
