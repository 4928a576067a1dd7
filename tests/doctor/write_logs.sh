#!/usr/bin/env bash
# Has the real DLL write its log for each start the cases install: loaded,
# refused for another runtime, refused in the editor.
#
# Usage: write_logs.sh <doctor_write_plugin_log.exe> <logs folder>
set -euo pipefail
program=$1
logs=$2
rm -rf "$logs"
write() {
  local name=$1
  shift
  mkdir -p "$logs/$name"
  (cd "$logs/$name" && wine "$program" "$@" >/dev/null)
  [[ -s $logs/$name/VelkoToolsPluginScript.log ]] || { echo "the DLL wrote no log for '$name'" >&2; exit 1; }
}
write loaded loaded
write runtime runtime 01090200
write editor editor
