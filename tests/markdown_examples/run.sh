#!/bin/sh
# Runs one example table when Node and the npm packages are present;
# otherwise reports the test as skipped.
set -eu
suite=$1 fragment=$2 deps=$3
if ! command -v node >/dev/null 2>&1 || [ ! -d "$deps/node_modules/parse5" ]; then
  echo "node or the npm packages in $deps are missing (scripts/deps.sh test installs them): skipped" >&2
  exit 77
fi
NODE_PATH="$deps/node_modules" exec node "$(dirname "$0")/examples.mjs" "$suite" "$fragment" "$deps" </dev/null
