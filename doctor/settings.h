#pragma once
// Reading the game's settings file (Skyrim.ini) as the game does: sections
// and keys in any case, the first section and the first key of a name
// counting, and a switch on when its value starts with a non-zero number.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace doctor {

struct IniReading {
    enum class Encoding { Plain, Utf8Mark, Utf16Mark };
    Encoding encoding = Encoding::Plain;
    bool hasSection = false;
    // The values of the asked keys in the section, as written; nothing for a
    // key that is not there.
    std::vector<std::optional<std::string>> values;
};

IniReading ReadIniSection(const std::vector<std::uint8_t>& bytes, const std::string& section,
                          const std::vector<std::string>& keys);

// A value read as the game reads a number: leading blanks, an optional sign,
// digits; anything else stops it. Non-zero is on.
bool SwitchIsOn(const std::string& value);

}  // namespace doctor
