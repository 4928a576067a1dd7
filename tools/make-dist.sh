#!/usr/bin/env bash
# Lays out the release in dist/ as mod managers expect it:
#   dist/VelkoToolsPluginScript/          the part of the game's Data folder
#     SKSE/Plugins/VelkoToolsPluginScript.dll
#     Scripts/VelkoToolsPluginScript.pex          the compiled script the game loads
#     Scripts/Source/VelkoToolsPluginScript.psc   the declarations for mod authors
#     Docs/VelkoToolsPluginScript/README.txt, LICENSE, CHANGELOG.md
#     Tools/VelkoToolsPluginScript/velko-doctor.exe   the players' check-up
#   dist/VelkoToolsPluginScript-<version>.zip   the same files, rooted at Data
# The release is reproducible: every loose file and every zip entry carries
# the compilation time the .pex records (SOURCE_DATE_EPOCH when it was
# compiled, else velko-pex's fixed time), fixed modes, sorted entries and no
# extra file attributes.
#
# Usage: tools/make-dist.sh <DLL> <.pex> <velko-doctor.exe> <version> [dist folder, default dist/]
set -euo pipefail

dll=$1
pex=$2
doctor=$3
version=$4
root=$(cd "$(dirname "$0")/.." && pwd)
name=VelkoToolsPluginScript
dist=${5:-$root/dist}
data=$dist/$name
zip=$dist/$name-$version.zip
# The .pex's compilation time: a big-endian u64 after the magic, the two
# version bytes and the game id.
time=$(od -An -v -tu1 -j8 -N8 "$pex" | awk '{ for (i = 1; i <= NF; i++) t = t * 256 + $i } END { printf "%d", t }')
docs=$data/Docs/$name

rm -rf "$dist"
install -D -m 644 "$dll" "$data/SKSE/Plugins/$name.dll"
install -D -m 644 "$pex" "$data/Scripts/$name.pex"
install -D -m 644 "$root/scripts/$name.psc" "$data/Scripts/Source/$name.psc"
install -D -m 644 "$root/docs/README-players.txt" "$docs/README.txt"
install -D -m 644 "$root/LICENSE" "$docs/LICENSE"
install -D -m 644 "$root/CHANGELOG.md" "$docs/CHANGELOG.md"
install -D -m 644 "$doctor" "$data/Tools/$name/velko-doctor.exe"
find "$data" -exec touch -h -d "@$time" {} +

(cd "$data" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -X -D -q "$zip" -@)
touch -d "@$time" "$zip"
echo "dist: $data"
echo "dist: $zip"
