#pragma once
// The plugin's name: its identity at query time, its first log line and the
// script class of every function.

#include <cstdint>

#include "plugin_version.h"  // generated from the CMake project version

inline constexpr char kPluginName[] = "VelkoToolsPluginScript";
inline constexpr const char* kScriptClassName = kPluginName;
inline constexpr char kLogFileName[] = "VelkoToolsPluginScript.log";
inline constexpr std::uint32_t kIdentityVersion = 1;
inline constexpr std::uint32_t kPluginVersion = VELKO_PLUGIN_VERSION;
