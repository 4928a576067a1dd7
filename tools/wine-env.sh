# shellcheck shell=bash
# Sourced by build.sh and test.sh, from the repository root. Runs wine in a
# prefix of this checkout's own, so nothing depends on ~/.wine, with its
# diagnostics off; no wine process outlives the script that sourced this.

export WINEPREFIX="$PWD/build/wineprefix"
export WINEARCH=win32
export WINEDEBUG=-all

wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
}

# Creates the prefix on first use and arranges for the server to be stopped
# when the script exits, however it exits.
wine_start() {
  trap wine_stop EXIT
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "wine: creating the prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Without the Mono and Gecko installers, which need a network.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  fi
}

# Waits for every wine process of the prefix to end, then for the server.
wine_finish() {
  timeout 120 wineserver -w || { echo "wine: processes still running, stopping them" >&2; wine_stop; return 1; }
}
