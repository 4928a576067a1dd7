#!/usr/bin/env bash
# Builds the Linux test programs with coverage (build/coverage), runs the whole
# Linux suite with ctest, and prints line and branch coverage of the product
# folders only (plugin/ script/ host/ functions/ platform/), with every line
# no test reached. gcovr (Debian: gcovr) reads the counts.
#   tools/coverage.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

command -v gcovr >/dev/null || { echo "coverage: gcovr is missing (tools/install-deps.sh)" >&2; exit 1; }
build=build/coverage
flags="--coverage -fprofile-update=atomic"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" -DCMAKE_EXE_LINKER_FLAGS=--coverage >/dev/null
cmake --build "$build"
find "$build" -name '*.gcda' -delete
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"

filters=()
for folder in plugin script host functions platform; do filters+=(--filter "$folder/"); done
# The search path is the build alone: build/ also holds the wine prefix, whose
# drive z: leads to the whole file system (and other worktrees' counts).
common=("$build" --root . --object-directory "$build" --exclude-directories "$build/CMakeFiles/[0-9.]+" "${filters[@]}"
        --exclude-unreachable-branches --exclude-throw-branches)
echo "==== lines (Missing: the lines no test reached)"
gcovr "${common[@]}" --sort-uncovered
echo "==== branches (Missing: the lines holding a branch no test took)"
gcovr "${common[@]}" --branches --sort-uncovered
