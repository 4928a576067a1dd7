#pragma once
// Small text helpers shared by velko-host, velko-pex and velko-doctor: ASCII
// case folding (script names ignore case) and joining words into a list.
// Header-only, so that velko-pex, which builds as a project of its own, needs
// nothing but this file.

#include <string>
#include <string_view>
#include <vector>

namespace text {

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// "a, b, c" (with the separator given), or `empty` for no words.
inline std::string Joined(const std::vector<std::string>& words, std::string_view separator = ", ",
                          std::string_view empty = "") {
    if (words.empty()) return std::string(empty);
    std::string out = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) out.append(separator).append(words[i]);
    return out;
}

}  // namespace text
