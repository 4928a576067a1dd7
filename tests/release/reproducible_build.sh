#!/usr/bin/env bash
# Builds the DLL from clean twice, in build folders at different paths, and
# checks that the two files are byte for byte the same.
#
# Usage: reproducible_build.sh <source dir> [cmake]
set -euo pipefail

source_dir=$(cd "$1" && pwd)
cmake=${2:-cmake}

work=$(mktemp -d "${TMPDIR:-/tmp}/velko-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT

builds=("$work/first" "$work/second/at/another/depth")
for build in "${builds[@]}"; do
  "$cmake" -S "$source_dir" -B "$build" --toolchain "$source_dir/cmake/mingw-i686.cmake" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DVELKO_TESTS=OFF >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log"; exit 1; }
  "$cmake" --build "$build" --target VelkoToolsPluginScript >"$work/build.log" 2>&1 \
    || { cat "$work/build.log"; exit 1; }
done

first=${builds[0]}/VelkoToolsPluginScript.dll
second=${builds[1]}/VelkoToolsPluginScript.dll
if cmp "$first" "$second"; then
  echo "identical: $(sha256sum <"$first" | cut -d' ' -f1)"
else
  echo "the two builds differ; bytes that differ (offset, octal values):"
  cmp -l "$first" "$second" | head -20
  exit 1
fi
