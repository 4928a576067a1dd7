#!/usr/bin/env bash
# Runs the Linux stress test (tests/stress_unit/) under valgrind's DRD, in a
# build of its own (build/race-check, VELKO_RACE_ANNOTATIONS): there the
# plugin's lock and count protocol is declared to the detector
# (platform/race_annotations.h), the simulated host's own lock orders nothing
# and the setters' fields of the shared records are ignored by address, so
# every other access the plugin makes is judged. Any report not in
# tools/race-check.supp fails the command.
#   tools/race-check.sh            the stress test; must show no race
#   tools/race-check.sh --planted  the same run with each planted race
#                                  (tests/stress_unit/CMakeLists.txt): the
#                                  detector must report each in its function,
#                                  and the stress run without valgrind must
#                                  fail on each; says which did what
# VELKO_STRESS_THREADS (default 8) and VELKO_STRESS_CALLS (default 1000 per
# thread here) size the runs under DRD.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v valgrind >/dev/null || { echo "race-check: valgrind is missing (tools/install-deps.sh)" >&2; exit 1; }

# Each planted race and the function its report must name.
plants=(identity_crossing enchantment_count merge_survey function_object)
declare -A reported_in=(
  [identity_crossing]='Host::(Retain|Release)Handle|RetainHandle|ReleaseHandle'
  [enchantment_count]='DeletePersistentEnch'
  [merge_survey]='MergeSpells'
  [function_object]='PlantedRace'
)

build=$PWD/build/race-check
supp=$PWD/tools/race-check.supp
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DVELKO_RACE_ANNOTATIONS=ON >/dev/null
targets=(stress_unit_tests)
[[ ${1:-} == --planted ]] && targets=("${plants[@]/#/stress_unit_planted_}")
cmake --build "$build" --target "${targets[@]}" >/dev/null
export VELKO_STRESS_THREADS=${VELKO_STRESS_THREADS:-8}
export VELKO_STRESS_CALLS=${VELKO_STRESS_CALLS:-1000}
mkdir -p "$build/testrun/race-check"
cd "$build/testrun/race-check"

# Runs a program under DRD into the log; answers DRD's status.
drd() {
  local log=$1 status=0
  shift
  valgrind --tool=drd --error-exitcode=3 --suppressions="$supp" --num-callers=20 \
    "$@" --gtest_brief=1 --gtest_filter='AllFunctionsStress.*' >"$log" 2>&1 || status=$?
  return $status
}

if [[ ${1:-} != --planted ]]; then
  status=0
  drd drd.log "$build/tests/stress_unit/stress_unit_tests" || status=$?
  grep -E '^==[0-9]+== ERROR SUMMARY' drd.log || true
  if [[ $status -ne 0 ]]; then
    grep -E -A 25 '^==[0-9]+== (Conflicting|Thread)' drd.log | awk 'NR <= 80'
    echo "race-check: FAILED (status $status); the whole report: $PWD/drd.log" >&2
    exit 1
  fi
  echo "race-check: no race reported"
  exit 0
fi

missed=0
for plant in "${plants[@]}"; do
  program=$build/tests/stress_unit/stress_unit_planted_$plant
  log=drd-$plant.log
  status=0
  drd "$log" "$program" || status=$?
  # The function each report starts in (its first frame).
  where=$(grep -E -A 1 '^==[0-9]+== Conflicting' "$log" | grep -oE 'at 0x[0-9A-F]+: [^ (]+' | sed 's/.*: //' | sort | uniq -c | sort -rn || true)
  if [[ $status -eq 3 ]] && grep -qE "${reported_in[$plant]}" <<<"$where"; then
    echo "planted $plant: the race check reports it ($(grep -cE '^==[0-9]+== Conflicting' "$log") reports, in $(grep -E "${reported_in[$plant]}" <<<"$where" | head -n 1 | sed 's/^ *[0-9]* //'))"
  else
    echo "planted $plant: MISSED by the race check (DRD status $status; reports start in: $(tr '\n' ' ' <<<"$where")); see $PWD/$log"
    missed=1
  fi
  # The stress run itself, at its own size, must fail.
  native=stress-$plant.log
  status=0
  env -u VELKO_STRESS_THREADS -u VELKO_STRESS_CALLS timeout 600 "$program" --gtest_brief=1 >"$native" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    first=$(grep -m 1 -E 'simulated host:|Failure|changed at offset|Expected|Which is' "$native" || echo "status $status")
    echo "planted $plant: the stress run fails (status $status): $first"
  else
    echo "planted $plant: MISSED by the stress run (it passed); see $PWD/$native"
    missed=1
  fi
done
if [[ $missed -ne 0 ]]; then
  echo "race-check: a planted race went unseen" >&2
  exit 1
fi
echo "race-check: every planted race seen by both"
