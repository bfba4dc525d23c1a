#!/usr/bin/env bash
# Regenerates src/term/width_tables.cpp from the installed utf8proc.
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -Wall -Wextra tools/widthgen/widthgen.cpp -o "$tmp/widthgen" $(pkg-config --cflags --libs libutf8proc)
"$tmp/widthgen" >"$tmp/width_tables.cpp"
mv "$tmp/width_tables.cpp" src/term/width_tables.cpp
echo "wrote src/term/width_tables.cpp"
