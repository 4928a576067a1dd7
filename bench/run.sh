#!/usr/bin/env bash
# Measures representative script calls on the Linux RelWithDebInfo build
# (build/linux): the instructions executed inside slot 22 per call, counted by
# callgrind and split into the plugin's own and the host routines it calls,
# the plugin's own instructions per merged effect, and the heap blocks each
# call path takes. Instruction counts do not depend on the machine's load.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v valgrind >/dev/null; then
  echo "bench: valgrind is needed (apt-get install valgrind)" >&2
  exit 1
fi
cmake --preset linux >/dev/null
cmake --build --preset linux --target velko_bench >/dev/null
bench=$PWD/build/linux/bench/velko_bench

# The plugin writes its log into the working directory.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Collection runs only inside the plugin's Dispatch; the program dumps once
# per case, after its first call, so one-time costs stay out.
if ! valgrind --tool=callgrind --callgrind-out-file=callgrind.out --collect-atstart=no \
     '--toggle-collect=NativeFunctionOf*::Dispatch(*' "$bench" --instructions >valgrind.log 2>&1; then
  cat valgrind.log >&2
  exit 1
fi
mapfile -t dumps < <(ls callgrind.out.* | sort -t. -k3 -n)
"$bench" --report "${dumps[@]}"
echo
"$bench" --allocations
