#!/usr/bin/env bash
# Installs the Debian packages kiv needs, quietly, and only those that are
# missing. "build" is enough to build and run kiv; "windows" adds the
# cross-build of kiv.exe; "test" (the default) adds what the tests,
# benchmarks and fuzzers use, Wine among them.
set -euo pipefail

mode=${1:-test}
pkgs=(
  build-essential cmake ninja-build pkg-config git
  libre2-dev libutf8proc-dev libfmt-dev
)
if [ "$mode" != build ]; then
  # The cross compiler, and what building RE2 and friends from their Debian
  # sources takes (apt-get source, RE2's table generators).
  pkgs+=(g++-mingw-w64-x86-64-posix dpkg-dev perl python3 python3-six unicode-data)
fi
if [ "$mode" = test ]; then
  pkgs+=(
    clang
    libgtest-dev libgmock-dev libbenchmark-dev
    tmux vim
    chromium nodejs
    wine wine64
  )
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
