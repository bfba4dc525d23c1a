#!/usr/bin/env bash
# windows-zip.sh WINBUILD WINEPREFIX WORK: the Windows zip holds kiv.exe and
# its papers in one folder, and the unpacked kiv.exe runs under Wine.
set -euo pipefail
win=$1 prefix=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$win/kiv.exe" ] || fail "no Windows build at $win (make windows builds it)"
rm -rf "$work" && mkdir -p "$work/unpacked"

(cd "$win" && cpack -G ZIP -B "$work") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
zips=("$work"/kiv-*-windows-x86_64.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "no kiv-VERSION-windows-x86_64.zip in $work"
zip=${zips[0]} name=$(basename "${zips[0]}" .zip)
(cd "$work/unpacked" && cmake -E tar xf "$zip")

expected="$name/CHANGELOG.md
$name/LICENSE
$name/README.md
$name/THIRD-PARTY-NOTICES.txt
$name/kiv.exe"
got=$(cd "$work/unpacked" && find . -type f | sed 's|^\./||' | sort)
[ "$got" = "$expected" ] || fail "zip files differ:$(diff <(echo "$expected") <(echo "$got"))"

version=$(WINEPREFIX=$prefix WINEDEBUG=-all wine "$work/unpacked/$name/kiv.exe" --version | tr -d '\r')
[[ $version == "kiv $(cut -d- -f2 <<<"$name")"*"[windows/amd64"* ]] || fail "kiv.exe --version says \"$version\""
echo "ok: $name.zip"
