#!/usr/bin/env bash
# Configures, builds and tests every preset: the Linux unit tests, the same
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows
# build with its tests run under wine. Goes on after a failure so every
# preset reports; exits non-zero when any step failed.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
source tools/wine-env.sh
wine_start

failed=()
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
