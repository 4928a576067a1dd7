// The settings file's sections and keys.
#include "doctor/settings.h"

#include <cctype>

#include "doctor/files.h"

namespace doctor {

namespace {

// Ignores case byte by byte. The casts matter because tolower is undefined for a negative char
// other than EOF.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    // Blank text returns here, so the search from the end below is sure to find a character.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The file as 8-bit text: a UTF-8 mark dropped, UTF-16 (with its mark) turned into UTF-8.
std::string Text(const std::vector<std::uint8_t>& bytes, IniReading::Encoding* encoding) {
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        *encoding = IniReading::Encoding::Utf8Mark;
        return std::string(bytes.begin() + 3, bytes.end());
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        *encoding = IniReading::Encoding::Utf16Mark;
        std::wstring wide;
        // Pairs of bytes, low byte first, starting after the mark; an odd byte at the end is
        // ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) wide += static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8);
        return Utf8(wide);
    }
    *encoding = IniReading::Encoding::Plain;
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The values stand in the order of `keys`. A key that was not found stays unset, which differs
// from a key with nothing after its "=", whose value is an empty string.
IniReading ReadIniSection(const std::vector<std::uint8_t>& bytes, const std::string& section,
                          const std::vector<std::string>& keys) {
    IniReading r;
    r.values.resize(keys.size());
    const std::string text = Text(bytes, &r.encoding);
    enum { Before, Inside, After } where = Before;
    std::size_t at = 0;
    // After a last line without a line end, `at` is one past the size, which ends the loop.
    while (at <= text.size() && where != After) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = Trim(line);
        // Only a mark at the start of a line makes it a comment: "a=1 ; x" gives "1 ; x".
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const auto close = line.find(']');
            const std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // The next header ends the reading, even one that repeats the name, so only the first
            // section of that name counts.
            if (where == Inside) where = After;
            else if (SameName(name, section)) where = Inside, r.hasSection = true;
            continue;
        }
        if (where != Inside) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        // The first setting of a key wins, and the line is split at its first "=", so "a=b=c"
        // gives "b=c".
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (!r.values[k] && SameName(key, keys[k])) r.values[k] = Trim(line.substr(equals + 1));
    }
    return r;
}

// Judges the whole number at the start of the value: "1", "-1" and "10x" are on; "", "0", "00" and
// "true" are off.
bool SwitchIsOn(const std::string& value) {
    std::size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    bool nonZero = false;
    // Looks for a digit other than 0 instead of converting, so a long number cannot overflow.
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) nonZero |= value[i] != '0';
    return nonZero;
}

}  // namespace doctor
