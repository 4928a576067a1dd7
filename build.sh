#!/usr/bin/env bash
# Builds the release: the DLL (build/windows/VelkoToolsPluginScript.dll), the
# compiled script (build/windows/VelkoToolsPluginScript.pex), the players'
# check-up (build/windows/velko-doctor.exe), the folder
# dist/VelkoToolsPluginScript/ and its zip. Then runs the host simulator
# velko-host under wine, which loads the DLL the way the game does.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

build=build/windows
cmake --preset windows
cmake --build --preset windows --target VelkoToolsPluginScript VelkoToolsPluginScriptPex velko-doctor velko-host

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
tools/make-dist.sh "$build/VelkoToolsPluginScript.dll" "$build/VelkoToolsPluginScript.pex" "$build/velko-doctor.exe" "$version"

source tools/wine-env.sh
wine_start
echo "velko-host: loading the DLL into the simulated host"
(cd "$build" && wine ./velko-host.exe)
wine_finish
