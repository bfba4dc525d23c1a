#!/usr/bin/env bash
# Builds RE2, utf8proc and {fmt} for Windows from Debian's source packages
# into PREFIX (default build/windows/deps). The sources come through a
# private apt configuration beside them, so the system's own apt sources are
# never touched; apt checks them against the signed archive index. A second
# run with the same script and toolchain does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
deps=${1:-build/windows/deps}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
key=$(cat "$0" "$toolchain" | sha256sum | cut -c1-16)
[ -f "$prefix/.built-$key" ] && exit 0

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
start=$(date +%s)

# The system's Debian entries, as source entries, in a configuration of our
# own.
apt=$deps/apt
rm -rf "$apt"
mkdir -p "$apt/etc/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
: >"$apt/etc/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  grep -E '^deb[[:space:]]' "$f" | grep -v -i 'signed-by=' | sed -E 's/^deb[[:space:]]/deb-src /' \
    >>"$apt/etc/sources.list" || true
  grep -E '^deb[[:space:]].*signed-by=[^] ]*debian-archive-keyring' "$f" | sed -E 's/^deb[[:space:]]/deb-src /' \
    >>"$apt/etc/sources.list" || true
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # Only stanzas signed by the Debian archive key; others may have no sources.
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /Signed-By:[^\n]*debian-archive-keyring/ && /Types:[^\n]*deb/ {
         sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >"$apt/etc/sources.list.d/$(basename "$f")"
done
aptopts=(-q -o "Dir::Etc::SourceList=$apt/etc/sources.list" -o "Dir::Etc::SourceParts=$apt/etc/sources.list.d"
  -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
echo "windows dependencies: fetching the Debian sources of RE2, utf8proc and {fmt}"
apt-get "${aptopts[@]}" update >"$deps/apt.log" 2>&1 || { cat "$deps/apt.log"; exit 1; }
src=$deps/src
rm -rf "$src"
mkdir -p "$src"
(cd "$src" && apt-get "${aptopts[@]}" source re2 utf8proc fmtlib >>"$deps/apt.log" 2>&1) || {
  cat "$deps/apt.log"
  exit 1
}

echo "windows dependencies: building (the first time takes a few minutes)"
rm -rf "$prefix"
build() {
  local name=$1 dir=$2
  shift 2
  cmake -S "$dir" -B "$deps/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" "${launcher[@]}" "$@" >"$deps/build-$name.log" 2>&1 &&
    cmake --build "$deps/build-$name" -j "$jobs" >>"$deps/build-$name.log" 2>&1 &&
    cmake --install "$deps/build-$name" >>"$deps/build-$name.log" 2>&1 || {
    tail -40 "$deps/build-$name.log"
    exit 1
  }
}

# Debian repacks RE2 without its generated tables; its build makes them from
# the unicode-data package, and so do we.
re2=$(ls -d "$src"/re2-*/)
(cd "$re2/re2" && perl make_perl_groups.pl >perl_groups.cc &&
  /usr/bin/python3 make_unicode_casefold.py >unicode_casefold.cc &&
  /usr/bin/python3 make_unicode_groups.py >unicode_groups.cc)
build re2 "$re2" -DRE2_BUILD_TESTING=OFF
build utf8proc "$(ls -d "$src"/utf8proc-*/)" -DUTF8PROC_INSTALL=ON -DUTF8PROC_ENABLE_TESTING=OFF
# {fmt} is used header-only.
mkdir -p "$prefix/include"
cp -r "$(ls -d "$src"/fmtlib-*/)include/fmt" "$prefix/include/"

touch "$prefix/.built-$key"
echo "windows dependencies: built in $(($(date +%s) - start)) s"
