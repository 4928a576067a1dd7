#!/usr/bin/env bash
# Lays out the release in dist/ as mod managers expect it:
#   dist/VelkoToolsPluginScript/          the part of the game's Data folder
#     SKSE/Plugins/VelkoToolsPluginScript.dll
#     Scripts/Source/VelkoToolsPluginScript.psc
#   dist/VelkoToolsPluginScript-<version>.zip   the same files, rooted at Data
# The zip is reproducible: fixed times and modes, sorted entries, no extra
# file attributes.
#
# Usage: tools/make-dist.sh <path to the DLL> <version>
set -euo pipefail

dll=$1
version=$2
root=$(cd "$(dirname "$0")/.." && pwd)
name=VelkoToolsPluginScript
dist=$root/dist
data=$dist/$name
zip=$dist/$name-$version.zip

rm -rf "$dist"
install -D -m 644 "$dll" "$data/SKSE/Plugins/$name.dll"
install -D -m 644 "$root/scripts/$name.psc" "$data/Scripts/Source/$name.psc"
find "$data" -exec touch -h -d @0 {} +

(cd "$data" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -X -D -q "$zip" -@)
touch -d @0 "$zip"
echo "dist: $data"
echo "dist: $zip"
