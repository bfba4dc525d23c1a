#!/usr/bin/env bash
# deb.sh SOURCE RELEASE WORK: make deb gives a package with the right control
# fields (its dependencies found by dpkg-shlibdeps), the right files owned by
# root, a program that runs from the unpacked tree, and no lintian error.
set -euo pipefail
src=$1 rel=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$rel/kiv" ] || fail "no release build at $rel (make release builds it)"
rm -rf "$work" && mkdir -p "$work"

rm -f "$rel"/kiv_*.deb
env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C "$src" --no-print-directory BUILD="$rel" deb \
  >"$work/deb.log" 2>&1 || { cat "$work/deb.log"; fail "make deb"; }
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^inline std::string Version = "\(.*\)";/\1/p' "$src/src/ui/version.h")
deb=$rel/kiv_${version}-1_${arch}.deb
[ -f "$deb" ] || fail "make deb made no $deb: $(ls "$rel"/*.deb 2>&1)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kiv ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = editors ] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
for lib in 'libc6 ' 'libstdc\+\+6 ' 'libre2-[0-9]+ ' 'libutf8proc[0-9]+ ' 'libfmt[0-9]+ '; do
  grep -qE "(^|, )$lib" <<<"$depends" || fail "Depends lacks ${lib% }: $depends"
done
description=$(field Description)
[ "$(head -1 <<<"$description")" = "full-screen Markdown editor for the terminal" ] ||
  fail "Description's synopsis: $(head -1 <<<"$description")"
[ "$(wc -l <<<"$description")" -ge 5 ] || fail "Description has no long text: $description"

expected="./usr/bin/kiv
./usr/share/bash-completion/completions/kiv
./usr/share/doc/kiv/LICENSE
./usr/share/doc/kiv/README.md
./usr/share/doc/kiv/THIRD-PARTY-NOTICES.txt
./usr/share/doc/kiv/changelog.Debian.gz
./usr/share/doc/kiv/changelog.gz
./usr/share/doc/kiv/copyright
./usr/share/fish/vendor_completions.d/kiv.fish
./usr/share/man/man1/kiv.1.gz
./usr/share/zsh/vendor-completions/_kiv"
listing=$(dpkg-deb -c "$deb")
got=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
[ "$got" = "$expected" ] || fail "package files differ:$(diff <(echo "$expected") <(echo "$got"))"
[ -z "$(awk '$2 != "root/root"' <<<"$listing")" ] || fail "files not owned by root: $listing"

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/kiv" --version | grep -q "^kiv $version" || fail "the packaged kiv does not run"
"$work/root/usr/bin/kiv" --print "$src/examples/welcome.md" | grep -q '<html' || fail "the packaged kiv --print"
! readelf -S "$work/root/usr/bin/kiv" | grep -q '\.symtab' || fail "the packaged kiv is not stripped"

# Errors fail the test; warnings are shown.
lintian --fail-on error --display-level '>=warning' "$deb" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt"; fail "lintian reports errors"; }
grep -v 'running with root privileges' "$work/lintian.txt" || true
echo "ok: $(basename "$deb")"
