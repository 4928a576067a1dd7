#pragma once
// The checks of an installation, each one finding, in the order a player
// fixes them: the game, the extender, the plugin's files, its log, the game's
// script logging and script log.

#include <string>
#include <vector>

#include "doctor/report.h"

namespace doctor {

struct Places {
    std::wstring game;      // the game folder, holding TESV.exe and Data
    std::wstring settings;  // Documents\My Games\Skyrim; empty when there is no Documents folder
};

std::vector<Finding> RunChecks(const Places& places);

}  // namespace doctor
