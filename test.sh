#!/usr/bin/env bash
# Configures, builds and tests every preset: the Linux unit tests, the same
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows
# build with its tests run under wine; before them a short libFuzzer run
# (VELKO_FUZZ_SECONDS, default 20). Goes on after a failure so every
# preset reports; exits non-zero when any step failed.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
source tools/wine-env.sh
wine_start

failed=()
# A short fuzz run over the whole call surface first, so that the output
# still ends with the last preset's ctest summary.
echo "==== fuzz"
mkdir -p build
if fuzz/run.sh "${VELKO_FUZZ_SECONDS:-20}" > build/fuzz-run.log 2>&1; then
  grep -E '^Done' build/fuzz-run.log || true
else
  tail -n 40 build/fuzz-run.log
  failed+=("fuzz: see build/fuzz-run.log")
fi

for preset in linux linux-asan windows; do
  echo "==== $preset"
  if ! cmake --preset "$preset"; then failed+=("$preset: configure"); continue; fi
  if ! cmake --build --preset "$preset"; then failed+=("$preset: build"); continue; fi
  ctest --preset "$preset" --no-tests=error --parallel "$(nproc)" || failed+=("$preset: tests")
done

wine_finish || failed+=("wine: processes left running")

if [[ ${#failed[@]} -gt 0 ]]; then
  printf 'test.sh: FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
