#!/usr/bin/env bash
# Builds the release from clean twice, in build folders at different paths,
# with a different time zone and umask, and checks that the DLL, the
# compiled script, the players' check-up velko-doctor.exe and the zip are
# byte for byte the same, that the zip carries the check-up as built, and
# that the loose files and the zip entries all carry the one fixed time the
# .pex records.
#
# Usage: reproducible_build.sh <source dir> [cmake]
set -euo pipefail

source_dir=$(cd "$1" && pwd)
cmake=${2:-cmake}

work=$(mktemp -d "${TMPDIR:-/tmp}/velko-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT

builds=("$work/first" "$work/second/at/another/depth")
zones=(UTC Pacific/Auckland)
masks=(022 077)
for i in 0 1; do
  build=${builds[$i]}
  (
    export TZ=${zones[$i]}
    umask "${masks[$i]}"
    "$cmake" -S "$source_dir" -B "$build" --toolchain "$source_dir/cmake/mingw-i686.cmake" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DVELKO_TESTS=OFF >"$work/configure.log" 2>&1 \
      || { cat "$work/configure.log"; exit 1; }
    "$cmake" --build "$build" --target VelkoToolsPluginScript VelkoToolsPluginScriptPex velko-doctor >"$work/build.log" 2>&1 \
      || { cat "$work/build.log"; exit 1; }
    "$source_dir/tools/make-dist.sh" "$build/VelkoToolsPluginScript.dll" "$build/VelkoToolsPluginScript.pex" \
      "$build/velko-doctor.exe" 1 \
      "$build/dist" >/dev/null
  )
done

status=0
same() {
  local what=$1 first=$2 second=$3
  if cmp -s "$first" "$second"; then
    echo "identical $what: $(sha256sum <"$first" | cut -d' ' -f1)"
  else
    echo "the two builds' $what differ; bytes that differ (offset, octal values):"
    cmp -l "$first" "$second" | head -20
    status=1
  fi
}
first=${builds[0]}
second=${builds[1]}
same DLL "$first/VelkoToolsPluginScript.dll" "$second/VelkoToolsPluginScript.dll"
same .pex "$first/VelkoToolsPluginScript.pex" "$second/VelkoToolsPluginScript.pex"
same velko-doctor.exe "$first/velko-doctor.exe" "$second/velko-doctor.exe"
same zip "$first/dist/VelkoToolsPluginScript-1.zip" "$second/dist/VelkoToolsPluginScript-1.zip"
if ! unzip -p "$first/dist/VelkoToolsPluginScript-1.zip" Tools/VelkoToolsPluginScript/velko-doctor.exe \
    | cmp -s - "$first/velko-doctor.exe"; then
  echo "the zip's Tools/VelkoToolsPluginScript/velko-doctor.exe is not the velko-doctor.exe built"
  status=1
fi

# One time everywhere: the .pex's compilation time (bytes 8 to 15), every
# loose file's and the zip's modification time, every zip entry's time.
time=$(od -An -tu8 --endian=big -j8 -N8 "$first/VelkoToolsPluginScript.pex" | tr -d ' ')
want_entry=$(TZ=UTC date -d "@$time" +%Y%m%d.%H%M%S)
for build in "${builds[@]}"; do
  while IFS= read -r line; do
    echo "a file whose time is not $time: $line"
    status=1
  done < <(find "$build/dist" -mindepth 1 -printf '%T@ %p\n' | awk -v t="$time" '$1 + 0 != t')
  while IFS= read -r line; do
    echo "a zip entry whose time is not $want_entry: $line"
    status=1
  done < <(zipinfo -T "$build/dist/VelkoToolsPluginScript-1.zip" | grep -E '^[-d]' | grep -v " $want_entry ")
done
entries=$(zipinfo -1 "$first/dist/VelkoToolsPluginScript-1.zip" | wc -l)
echo "one time on every file and on all $entries zip entries: $time ($want_entry UTC)"
exit $status
