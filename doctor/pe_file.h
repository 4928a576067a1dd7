#pragma once
// What a Windows program or DLL file says of itself before anything runs it:
// the processor it is built for, whether it is a DLL, and the numbers of its
// version resource. Read from the file's headers and resource tree only.

#include <array>
#include <cstdint>
#include <string>

#include "doctor/files.h"

namespace doctor {

struct PeFacts {
    bool readable = false;
    std::string problem;  // why the file is not a readable image, in words
    std::uint16_t machine = 0;
    bool is32Bit = false;  // x86, the game's processor
    bool is64Bit = false;  // x64, the Special Edition's
    bool isDll = false;
    bool hasVersion = false;
    std::array<std::uint16_t, 4> fileVersion{};  // from the fixed file info: major, minor, build, revision
};

PeFacts ReadPe(const InputFile& file);

// "1.9.32.0"
std::string VersionText(const std::array<std::uint16_t, 4>& version);

}  // namespace doctor
