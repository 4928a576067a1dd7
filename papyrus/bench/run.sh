#!/usr/bin/env bash
# The compiler's corpus bench: builds velko-pex (Release, the build machine's
# compiler), writes 1,000 generated scripts of about 200 lines
# (corpus.cpp) and compiles the folder with --all against the tests'
# declaration files, on one thread and on N threads (default 2), reporting
# scripts per second (wall clock, best of three runs) and the peak memory.
# The program writes each output through a temporary file it syncs to disk
# before renaming it, one after another, so its figure holds the file
# system's time; the same corpus compiled in memory gives the compiler's own.
# Usage: papyrus/bench/run.sh [threads] [count]
set -euo pipefail
cd "$(dirname "$0")/../.."

threads=${1:-2}
count=${2:-1000}
build=build/pex-bench
cmake -S papyrus -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target velko-pex velko_pex_corpus >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/out"
"$build/velko_pex_corpus" "$work/corpus" "$count"

run() {
  local jobs=$1 best="" peak=0
  for _ in 1 2 3; do
    rm -f "$work/out"/*.pex
    /usr/bin/time -f "%e %M" -o "$work/time" "$build/velko-pex" --all "$work/corpus" \
      -i tests/papyrus_compile/imports -o "$work/out" -j "$jobs" 2>"$work/messages" || { cat "$work/messages"; exit 1; }
    read -r seconds kib <"$work/time"
    if [[ -z $best ]] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    ((kib > peak)) && peak=$kib
  done
  awk -v n="$count" -v s="$best" -v j="$jobs" -v k="$peak" \
    'BEGIN{printf "%d thread(s): %d scripts in %.2f s, %.0f scripts per second, peak memory %.1f MB\n", j, n, s, (s > 0 ? n / s : 0), k / 1024}'
}
run 1
run "$threads"
"$build/velko_pex_corpus" --compile tests/papyrus_compile/imports "$count" "$threads"
