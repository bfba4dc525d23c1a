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
  # A server left from an earlier run would keep the new one from starting.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  # Detached from our streams, so the test runner does not wait for it; so
  # are the helper programs (services, devices) the first Wine program starts,
  # which would otherwise hold a test's output pipes open.
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1
  ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  ;;
esac
