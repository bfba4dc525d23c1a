#!/bin/sh
# Installs playwright-core into the folder given, once; offline once there.
set -eu
dest=$1
version=1.56.1
if [ -f "$dest/node_modules/playwright-core/package.json" ]; then exit 0; fi
if ! command -v npm >/dev/null 2>&1; then
  echo "npm is missing: browser tests skipped" >&2
  exit 77
fi
mkdir -p "$dest"
cd "$dest"
[ -f package.json ] || echo '{"private": true}' > package.json
npm install --no-audit --no-fund --no-save --loglevel=error "playwright-core@$version" </dev/null
