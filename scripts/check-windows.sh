#!/usr/bin/env bash
# Compile-checks the Windows console and system layers with mingw-w64, so code
# we cannot run here still builds.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || cxx=x86_64-w64-mingw32-g++
files=$(ls src/*/*_windows.cpp 2>/dev/null || true)
[ -z "$files" ] && exit 0
for f in $files; do
  "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -Isrc "$f"
done
echo "windows layers: $(echo "$files" | wc -w) file(s) compile"
