// Reads the GNU linker's map of the DLL: the image base, and the input
// sections of the output section .text. An input section's line gives its
// name, then its address, size and object; a long name puts those on the
// next line. The lines after it give its symbols, address first.
#include "bench/dll_map.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

bool ParseHex(const std::string& text, std::uint32_t& value) {
    if (text.rfind("0x", 0) != 0) return false;
    char* end = nullptr;
    value = static_cast<std::uint32_t>(std::strtoul(text.c_str() + 2, &end, 16));
    return end && *end == '\0';
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace

const CodePiece* DllMap::At(std::uint32_t address) const {
    auto after = std::upper_bound(pieces.begin(), pieces.end(), address,
                                  [](std::uint32_t a, const CodePiece& p) { return a < p.begin; });
    if (after == pieces.begin()) return nullptr;
    const CodePiece& piece = *(after - 1);
    return address - piece.begin < piece.size ? &piece : nullptr;
}

bool ReadDllMap(const std::string& path, DllMap& map, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    map = {};
    bool inText = false;
    std::string pending;          // a section name whose address is on the next line
    CodePiece* last = nullptr;    // the piece whose first symbol is still to come
    for (std::string line; std::getline(file, line);) {
        const std::vector<std::string> words = Words(line);
        for (std::size_t i = 0; i + 2 < words.size(); ++i)
            if (words[i] == "__image_base__" && words[i + 1] == "=") ParseHex(words[i + 2], map.imageBase);
        if (!line.empty() && line[0] != ' ') {
            inText = line.rfind(".text ", 0) == 0 || line == ".text";
            last = nullptr;
            pending.clear();
            continue;
        }
        if (!inText || words.empty()) continue;
        std::string name;
        std::size_t at = 0;
        if (line.rfind(" .text", 0) == 0) {
            name = words[0];
            at = 1;
        } else if (!pending.empty()) {
            name = pending;
        }
        pending.clear();
        std::uint32_t begin = 0, size = 0;
        if (!name.empty()) {
            if (words.size() < at + 3 || !ParseHex(words[at], begin) || !ParseHex(words[at + 1], size)) {
                if (words.size() == 1) pending = name;
                last = nullptr;
                continue;
            }
            std::string object = words[at + 2];
            for (std::size_t i = at + 3; i < words.size(); ++i) object += " " + words[i];
            last = nullptr;
            if (size == 0) continue;
            map.pieces.push_back({begin, size, name, object.rfind("libvelko_plugin.a(", 0) == 0});
            last = &map.pieces.back();
            continue;
        }
        // A symbol line: its address, then the symbol (a demangled name may hold spaces).
        if (last && words.size() >= 2 && ParseHex(words[0], begin) && words[1][0] != '*') {
            const std::size_t symbol = line.find(words[1], line.find(words[0]) + words[0].size());
            last->name = line.substr(symbol);
            last = nullptr;
        }
    }
    std::sort(map.pieces.begin(), map.pieces.end(),
              [](const CodePiece& a, const CodePiece& b) { return a.begin < b.begin; });
    if (map.imageBase == 0 || map.pieces.empty()) {
        error = path + " holds no image base or no code";
        return false;
    }
    return true;
}

}  // namespace bench
