#!/usr/bin/env bash
# Cross-builds the whole program for Windows with mingw-w64: BUILD/kiv.exe
# (default build/windows), one static executable, and the file layer's check
# program that the Wine tests run. The dependencies are built once from
# Debian's sources (windows-deps.sh) and kept in BUILD/deps.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
scripts/windows-deps.sh "$build/deps"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DKIV_WERROR=ON -DKIV_TESTS=ON -DKIV_WINDOWS_DEPS="$(cd "$build/deps/prefix" && pwd)" >/dev/null
cmake --build "$build" -j "$jobs" --target kiv kiv_file_check
echo "windows: $build/kiv.exe"
