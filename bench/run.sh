#!/usr/bin/env bash
# Measures representative script calls. First inside the DLL itself:
# velko_dll_bench loads the Windows build's DLL under wine and counts, by
# single-stepping each call through slot 22, the instructions that run in the
# DLL's image, against each call's floor (bench/floors.h), split into the
# plugin's code and the C runtime's by the linker's map. Then, as the
# per-function breakdown, the Linux build of the plugin made with the DLL's
# code generation (bench/CMakeLists.txt) under callgrind: the instructions
# inside slot 22 per call, the plugin's own and the host routines it calls;
# the plugin's own instructions per merged effect; the plugin's side of
# start-up; the size of the DLL; and the heap blocks each call path takes.
# Instruction counts do not depend on the machine's load. Arguments go to
# velko_dll_bench (--functions lists each case by function of the DLL,
# --calls N and --case TEXT as it says).
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
  echo "bench: valgrind is needed (apt-get install valgrind)" >&2
  exit 1
fi
cmake --preset linux >/dev/null
cmake --build --preset linux --target velko_bench >/dev/null
bench=$PWD/build/linux/bench/velko_bench
root=$PWD
dll=()
if command -v i686-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target VelkoToolsPluginScript velko_dll_bench >/dev/null
  dll=(--dll "$root/build/windows/VelkoToolsPluginScript.dll")
else
  echo "bench: the DLL's own figures need MinGW-w64 and wine (tools/install-deps.sh)" >&2
fi

# The plugin writes its log into the working directory.
work=$(mktemp -d)
if [[ ${#dll[@]} -gt 0 ]]; then
  source tools/wine-env.sh
  wine_start
  trap 'wine_stop; rm -rf "$work"' EXIT
  cd "$work"
  wine "$root/build/windows/velko_dll_bench.exe" --map "$root/build/windows/VelkoToolsPluginScript.map" "$@"
  echo
  echo "The Linux build, per function (callgrind):"
else
  trap 'rm -rf "$work"' EXIT
  cd "$work"
fi

# Collection runs only inside the plugin's start-up (the log opened at load,
# the two exports, the registration callback) and inside its Dispatch; the
# program dumps once after start-up and once per case, after the case's first
# call, so one-time costs stay out.
if ! valgrind --tool=callgrind --callgrind-out-file=callgrind.out --collect-atstart=no \
     '--toggle-collect=_GLOBAL__sub_I_*DebugLog*' '--toggle-collect=SKSEPlugin_Query' \
     '--toggle-collect=SKSEPlugin_Load' '--toggle-collect=*RegisterScriptFunctions*' \
     '--toggle-collect=NativeFunctionOf*::Dispatch(*' "$bench" --instructions >valgrind.log 2>&1; then
  cat valgrind.log >&2
  exit 1
fi
mapfile -t dumps < <(ls callgrind.out.* | sort -t. -k3 -n)
"$bench" --report "${dll[@]}" "${dumps[@]}"
echo
"$bench" --allocations
