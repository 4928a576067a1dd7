#!/usr/bin/env bash
# Builds a fuzz target with clang into build/fuzz and fuzzes for the given
# number of seconds (default 30) with the given number of workers (default 1;
# more run in libFuzzer's fork mode) on a copy of its corpus, so the
# committed corpus stays as it is. The target is surface_fuzz (the plugin's
# call surface, corpus fuzz/corpus/) unless the third argument names
# papyrus_fuzz (the script compiler, corpus fuzz/papyrus_corpus/):
#   fuzz/run.sh 600 1 papyrus_fuzz
# A crash or a failed check leaves its input in build/fuzz/run/findings/;
# replay it with
#   build/fuzz/fuzz/<target> build/fuzz/run/findings/<file>
# The "cov:" figure libFuzzer prints counts the plugin's edges alone.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
workers=${2:-1}
target=${3:-surface_fuzz}
corpus=fuzz/corpus
max_len=4096
case $target in
  surface_fuzz) ;;
  papyrus_fuzz) corpus=fuzz/papyrus_corpus; max_len=65536 ;;
  *) echo "fuzz/run.sh: unknown target '$target' (surface_fuzz or papyrus_fuzz)" >&2; exit 2 ;;
esac
build=build/fuzz
for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz/run.sh: $tool is missing (Debian: clang, libclang-rt-14-dev)" >&2; exit 1; }
done

# A fuzz build of another source folder (an older layout built fuzz/ alone)
# is configured afresh.
if [[ -f $build/CMakeCache.txt ]] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKO_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --target "$target"

run=$build/run
rm -rf "$run/corpus"
mkdir -p "$run/corpus" "$run/findings"
cp "$corpus"/* "$run/corpus/"
cd "$run"
parallel=()
[[ $workers -gt 1 ]] && parallel=(-fork="$workers")
exec ../fuzz/"$target" "${parallel[@]}" -max_total_time="$seconds" -timeout=20 -max_len="$max_len" \
  -artifact_prefix=findings/ -print_final_stats=1 corpus
