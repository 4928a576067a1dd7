#!/usr/bin/env bash
# Makes one test game folder, with the user's game settings and script log
# beside it, runs velko-doctor on it under wine and checks its exit status,
# the status of each check in order, and that lines of its output hold each
# expected fragment.
#
# Usage: run_case.sh <case folder> <exit status> <statuses> [change ...] -- [fragment ...]
# A change is key=value and alters the folder where all is right:
#   game=1.9.29|se|none        TESV.exe of another version, Special Edition's, none
#   extender=none|other        no SKSE; SKSE for 1.9.29 only
#   dll=none|pe32plus|truncated
#   pex=older|retyped|other|empty|truncated   one function missing; one answering
#                              a Float; another mod's script; 0 bytes; 100 bytes
#   psc=changed
#   log=none|runtime|editor|huge   (huge: 100 MB, mostly a hole)
#   ini=none|off|bom|nosection|utf16
#   papyrus=none|errors|huge
#   folder=<name>              the game folder's name (spaces, non-ASCII)
#   documents=<name>           the Documents folder's, beside it
#   run=inside                 velko-doctor run from Data\Tools\VelkoToolsPluginScript
#                              in the game folder, without a folder argument
#   json=1                     --json, checked field by field
#   documents=default          no --documents: the Documents folder Windows names
#   extra=<argument>           one more argument
# The environment names the files (tests/doctor/CMakeLists.txt).
set -euo pipefail

case_dir=$1
want_exit=$2
want_status=$3
shift 3
declare -A set=([game]=1.9.32 [folder]=Skyrim)
while [[ $# -gt 0 && $1 != -- ]]; do
  set[${1%%=*}]=${1#*=}
  shift
done
[[ $# -gt 0 ]] && shift
fragments=("$@")

rm -rf "$case_dir"
game=$case_dir/${set[folder]}
documents="$case_dir/${set[documents]:-Documents}"
my_games="$documents/My Games/Skyrim"
mkdir -p "$game/Data/SKSE/Plugins" "$game/Data/Scripts/Source" "$my_games/Logs/Script"

case ${set[game]} in
  1.9.32) cp "$GAME_1_9_32" "$game/TESV.exe" ;;
  1.9.29) cp "$GAME_1_9_29" "$game/TESV.exe" ;;
  se) cp "$GAME_1_9_32" "$game/SkyrimSE.exe" ;;
  none) ;;
esac
case ${set[extender]:-} in
  '') for f in skse_loader.exe skse_1_9_32.dll skse_steam_loader.dll; do echo "stand-in" >"$game/$f"; done ;;
  other) for f in skse_loader.exe skse_1_9_29.dll skse_steam_loader.dll; do echo "stand-in" >"$game/$f"; done ;;
  none) ;;
esac

dll=$game/Data/SKSE/Plugins/VelkoToolsPluginScript.dll
case ${set[dll]:-} in
  '') cp "$PLUGIN_DLL" "$dll" ;;
  pe32plus)
    # The DLL made to claim x64 (machine 0x8664) and a PE32+ optional header (0x20B).
    cp "$PLUGIN_DLL" "$dll"
    pe=$(od -An -tu4 -j60 -N4 "$dll" | tr -d ' ')
    printf '\x64\x86' | dd of="$dll" bs=1 seek=$((pe + 4)) conv=notrunc status=none
    printf '\x0b\x02' | dd of="$dll" bs=1 seek=$((pe + 24)) conv=notrunc status=none ;;
  truncated) head -c 300 "$PLUGIN_DLL" >"$dll" ;;
  none) ;;
esac
pex=$game/Data/Scripts/VelkoToolsPluginScript.pex
case ${set[pex]:-} in
  '') cp "$PLUGIN_PEX" "$pex" ;;
  older) cp "$OLDER_PEX" "$pex" ;;
  retyped) cp "$RETYPED_PEX" "$pex" ;;
  other) cp "$OTHER_PEX" "$pex" ;;
  empty) : >"$pex" ;;
  truncated) head -c 100 "$PLUGIN_PEX" >"$pex" ;;
esac
psc=$game/Data/Scripts/Source/VelkoToolsPluginScript.psc
cp "$PLUGIN_PSC" "$psc"
[[ ${set[psc]:-} == changed ]] && echo "; a line another version added" >>"$psc"

log=$game/VelkoToolsPluginScript.log
case ${set[log]:-} in
  '') cp "$LOGS/loaded/VelkoToolsPluginScript.log" "$log" ;;
  runtime | editor) cp "$LOGS/${set[log]}/VelkoToolsPluginScript.log" "$log" ;;
  huge) cp "$LOGS/loaded/VelkoToolsPluginScript.log" "$log" && truncate -s 100M "$log" ;;
  none) ;;
esac

ini=$my_games/Skyrim.ini
papyrus_section=$'[Papyrus]\r\nfPostLoadUpdateTimeMS=500.0\r\nbEnableLogging=1\r\nbEnableTrace=1\r\nbLoadDebugInformation=1\r\n'
general=$'[General]\r\nsLanguage=ENGLISH\r\n'
case ${set[ini]:-} in
  '') printf '%s%s' "$general" "$papyrus_section" >"$ini" ;;
  off) printf '%s%s' "$general" "${papyrus_section/bEnableLogging=1/bEnableLogging=0}" >"$ini" ;;
  # The mark right before the section's name, where reading it as text would hide the section.
  bom) printf '\xef\xbb\xbf%s%s' "$papyrus_section" "$general" >"$ini" ;;
  nosection) printf '%s' "$general" >"$ini" ;;
  utf16) printf '\xff\xfe' >"$ini" && printf '%s%s' "$general" "$papyrus_section" | iconv -f UTF-8 -t UTF-16LE >>"$ini" ;;
  none) ;;
esac

script_log=$my_games/Logs/Script/Papyrus.0.log
{
  printf '[12/19/2026 - 03:10:02AM] Papyrus log opened (PC)\r\n'
  printf '[12/19/2026 - 03:10:09AM] MyFireAndIce: VelkoToolsPluginScript.MergeSpells gave 1\r\n'
  printf '[12/19/2026 - 03:10:10AM] VM is freezing...\r\n'
} >"$script_log"
case ${set[papyrus]:-} in
  errors) printf '[12/19/2026 - 03:10:11AM] error: Unable to link native function GetSpellRange on VelkoToolsPluginScript\r\n' >>"$script_log" ;;
  huge) truncate -s 100M "$script_log" && printf '\r\n[12/19/2026 - 04:00:00AM] error: a last line naming VelkoToolsPluginScript\r\n' >>"$script_log" ;;
  none) rm "$script_log" ;;
esac

args=()
program=$DOCTOR
if [[ ${set[run]:-} == inside ]]; then
  program=$game/Data/Tools/VelkoToolsPluginScript/velko-doctor.exe
  mkdir -p "$(dirname "$program")"
  cp "$DOCTOR" "$program"
fi
windows() { echo "Z:${1//\//\\}"; }
[[ ${set[documents]:-} == default ]] || args+=(--documents "$(windows "$documents")")
[[ -n ${set[extra]:-} ]] && args+=("${set[extra]}")
[[ -n ${set[json]:-} ]] && args+=(--json)
[[ ${set[run]:-} == inside ]] || args+=("$(windows "$game")")

# Every file's name, size and time, to show the run changed nothing.
listing() { (cd "$case_dir" && find . -printf '%p %s %T@\n' | LC_ALL=C sort); }
before=$(listing)
status=0
# Run from another folder, so that only the argument or the program's place finds the game.
out=$(cd "$case_dir" && wine "$program" "${args[@]}" 2>&1) || status=$?
printf '%s\n' "$out"
fail() { echo "FAILED: $*" >&2; exit 1; }
[[ $status == "$want_exit" ]] || fail "exit status $status, expected $want_exit"
[[ $(listing) == "$before" ]] || fail "the files changed: $(diff <(echo "$before") <(listing))"

if [[ -n ${set[json]:-} ]]; then
  printf '%s' "$out" >"$case_dir/out.json"
  got=$(cmake -DJSON="$case_dir/out.json" -P "$(dirname "$0")/json_statuses.cmake") || fail "the JSON output does not parse: $got"
else
  got=$(printf '%s\n' "$out" | sed -n -E 's/^(ok|problem|cannot) .*/\1/p' | tr '\n' ' ' | sed 's/ $//')
fi
[[ $got == "$want_status" ]] || fail "the checks said: $got; expected: $want_status"
for fragment in "${fragments[@]}"; do
  # Read from a here-string: grep -q stops at the first match, and a writer
  # on a pipe could then die of SIGPIPE, which pipefail reports as no match.
  grep -E -q -- "$fragment" <<<"$out" || fail "no line holds: $fragment"
done
echo "as expected"
