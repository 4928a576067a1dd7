#!/usr/bin/env bash
# Runs the Linux stress test (tests/stress_unit/) under valgrind's DRD. The
# suppressions (tools/race-check.supp) name only the identity lock word's
# atomic accesses and the by-design concurrent setters and getters on one
# record; any other report fails the command.
#   tools/race-check.sh            the stress test; must pass
#   tools/race-check.sh --planted  its test build with a planted plain race on
#                                  plugin state; must fail, showing the report
# VELKO_STRESS_THREADS (default 16) and VELKO_STRESS_CALLS (default 600 per
# thread here) size the run.
set -euo pipefail
cd "$(dirname "$0")/.."

target=stress_unit_tests
[[ ${1:-} == --planted ]] && target=stress_unit_planted_race
command -v valgrind >/dev/null || { echo "race-check: valgrind is missing (tools/install-deps.sh)" >&2; exit 1; }

cmake --preset linux >/dev/null
cmake --build --preset linux --target "$target" >/dev/null
export VELKO_STRESS_THREADS=${VELKO_STRESS_THREADS:-16}
export VELKO_STRESS_CALLS=${VELKO_STRESS_CALLS:-600}
supp=$PWD/tools/race-check.supp
binary=$PWD/build/linux/tests/stress_unit/$target
mkdir -p build/linux/testrun/race-check
cd build/linux/testrun/race-check
log=drd.log
status=0
valgrind --tool=drd --error-exitcode=3 --suppressions="$supp" --num-callers=20 \
  "$binary" --gtest_brief=1 --gtest_filter='AllFunctionsStress.*' >"$log" 2>&1 || status=$?
grep -E '^==[0-9]+== ERROR SUMMARY' "$log" || true
if [[ $status -ne 0 ]]; then
  # The first reports, whole.
  grep -E -A 25 '^==[0-9]+== (Conflicting|Thread)' "$log" | awk 'NR <= 80'
  echo "race-check: FAILED (status $status); the whole report: $PWD/$log" >&2
  exit 1
fi
echo "race-check: no report beyond the suppressed ones"
