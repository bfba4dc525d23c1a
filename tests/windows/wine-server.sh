#!/bin/sh
# start PREFIX: makes the Wine prefix the first time (about 20 s), then keeps
# one Wine server running for it. stop PREFIX: ends that server and every
# Wine process of the prefix.
set -eu
export WINEPREFIX="$2" WINEDEBUG=-all
case "$1" in
start)
  if [ ! -f "$WINEPREFIX/.kiv-ready" ]; then
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.kiv-ready"
  fi
  # Detached from our streams, so the test runner does not wait for it.
  wineserver -p </dev/null >/dev/null 2>&1
  ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  ;;
esac
