#!/bin/sh
# Runs the page tests when Node, Chromium and the driver are present;
# otherwise reports the test as skipped.
set -eu
kiv=$1 deps=$2 work=$3
chromium=${KIV_CHROMIUM:-/usr/bin/chromium}
if ! command -v node >/dev/null 2>&1 || [ ! -x "$chromium" ] || [ ! -d "$deps/node_modules/playwright-core" ]; then
  echo "node, $chromium or playwright-core is missing: browser tests skipped" >&2
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
NODE_PATH="$deps/node_modules" exec node "$(dirname "$0")/page_test.cjs" "$kiv" "$chromium" "$work" </dev/null
