#!/usr/bin/env bash
# Measures representative script calls on the Linux build of the plugin made
# with the DLL's code generation (bench/CMakeLists.txt): the instructions
# executed inside slot 22 per call, counted by callgrind and split into the
# plugin's own and the host routines it calls, each against its floor; the
# plugin's own instructions per merged effect; the plugin's side of start-up;
# the size of the Windows DLL; and the heap blocks each call path takes.
# Instruction counts do not depend on the machine's load.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
  echo "bench: valgrind is needed (apt-get install valgrind)" >&2
  exit 1
fi
cmake --preset linux >/dev/null
cmake --build --preset linux --target velko_bench >/dev/null
bench=$PWD/build/linux/bench/velko_bench
dll=()
if command -v i686-w64-mingw32-g++-posix >/dev/null; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target VelkoToolsPluginScript >/dev/null
  dll=(--dll "$PWD/build/windows/VelkoToolsPluginScript.dll")
fi

# The plugin writes its log into the working directory.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Collection runs only inside the plugin's start-up (the log opened at load,
# the two exports, the registration callback) and inside its Dispatch; the
# program dumps once after start-up and once per case, after the case's first
# call, so one-time costs stay out.
if ! valgrind --tool=callgrind --callgrind-out-file=callgrind.out --collect-atstart=no \
     '--toggle-collect=_GLOBAL__sub_I_*IDebugLog*' '--toggle-collect=SKSEPlugin_Query' \
     '--toggle-collect=SKSEPlugin_Load' '--toggle-collect=*RegisterScriptFunctions*' \
     '--toggle-collect=NativeFunctionOf*::Dispatch(*' "$bench" --instructions >valgrind.log 2>&1; then
  cat valgrind.log >&2
  exit 1
fi
mapfile -t dumps < <(ls callgrind.out.* | sort -t. -k3 -n)
"$bench" --report "${dll[@]}" "${dumps[@]}"
echo
"$bench" --allocations
