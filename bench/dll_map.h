#pragma once
// The DLL's code by where it comes from, read from the linker's map
// (build/windows/VelkoToolsPluginScript.map): each piece of .text with its
// address, its first symbol and whether it is the plugin's own code or the C
// runtime's (the libraries MinGW links in: pow, the start-up code, the import
// stubs).

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct CodePiece {
    std::uint32_t begin = 0;  // the address the map gives, for the image at the map's base
    std::uint32_t size = 0;
    std::string name;         // its first symbol, else its section's name
    bool plugin = false;      // from the plugin's own library
};

struct DllMap {
    std::uint32_t imageBase = 0;
    std::vector<CodePiece> pieces;  // by address
    // The piece holding an address of the image at the map's base, or null.
    const CodePiece* At(std::uint32_t address) const;
};

// Answers false, with `error` set, when the file cannot be read or holds no
// image base or no code.
bool ReadDllMap(const std::string& path, DllMap& map, std::string& error);

}  // namespace bench
