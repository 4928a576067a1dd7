#!/usr/bin/env bash
# Builds the release: the DLL (build/windows/VelkoToolsPluginScript.dll), the
# folder dist/VelkoToolsPluginScript/ and its zip. Then runs the host
# simulator velko-host under wine, when the project has one.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

build=build/windows
cmake --preset windows
targets=(VelkoToolsPluginScript)
has_host=false
if ninja -C "$build" -t targets all | grep '^velko-host:' >/dev/null; then
  has_host=true
  targets+=(velko-host)
fi
cmake --build --preset windows --target "${targets[@]}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
tools/make-dist.sh "$build/VelkoToolsPluginScript.dll" "$version"

if $has_host; then
  source tools/wine-env.sh
  wine_start
  echo "velko-host: loading the DLL into the simulated host"
  (cd "$build" && wine ./velko-host.exe)
  wine_finish
else
  echo "velko-host: not in this checkout yet, skipped"
fi
