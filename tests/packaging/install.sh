#!/usr/bin/env bash
# install.sh SOURCE RELEASE WORK: make install into a DESTDIR puts exactly
# the listed files in their places, the installed program runs and its bash
# completion is found where bash-completion looks; make uninstall then
# leaves nothing behind.
set -euo pipefail
src=$1 rel=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$rel/kiv" ] || fail "no release build at $rel (make release builds it)"
dest=$work/dest prefix=/usr/local
root=$dest$prefix
rm -rf "$work" && mkdir -p "$work"

# The test's install must not take the place of the user's own in the
# list make uninstall reads.
manifest=$rel/installed-files.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$work/manifest.saved"; fi
restore() { if [ -f "$work/manifest.saved" ]; then cp -p "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi; }
trap restore EXIT

mk() { env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -s -C "$src" --no-print-directory BUILD="$rel" "$@"; }
mk install DESTDIR="$dest" PREFIX="$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "make install"; }

expected="bin/kiv
share/bash-completion/completions/kiv
share/doc/kiv/CHANGELOG.md
share/doc/kiv/LICENSE
share/doc/kiv/README.md
share/doc/kiv/THIRD-PARTY-NOTICES.txt
share/fish/vendor_completions.d/kiv.fish
share/man/man1/kiv.1.gz
share/zsh/site-functions/_kiv"
got=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$got" = "$expected" ] || fail "installed files differ:$(diff <(echo "$expected") <(echo "$got"))"
[ -z "$(find "$dest" -mindepth 1 -maxdepth 1 ! -name "${prefix#/}" ! -name usr)" ] || fail "files outside $prefix"
[ "$(stat -c %a "$root/bin/kiv")" = 755 ] || fail "bin/kiv is not mode 755"
for f in share/man/man1/kiv.1.gz share/doc/kiv/LICENSE; do
  [ "$(stat -c %a "$root/$f")" = 644 ] || fail "$f is not mode 644"
done

version=$("$root/bin/kiv" --version)
[[ $version == "kiv $("$rel/kiv" --version | cut -d' ' -f2-)" && $version == "kiv 1."* ]] ||
  fail "the installed kiv says \"$version\""
"$root/bin/kiv" --print "$src/examples/welcome.md" >"$work/page.html" || fail "kiv --print failed"
grep -q '<html' "$work/page.html" || fail "kiv --print wrote no page"
zcat "$root/share/man/man1/kiv.1.gz" | grep -q '^\.SH OPTIONS' || fail "the installed manual page is not the page"

# bash-completion finds a command's completion by its name under each
# XDG_DATA_DIRS folder.
loaded=$(XDG_DATA_DIRS="$root/share" bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion
  _completion_loader kiv
  complete -p kiv' 2>&1) || true
[ "$loaded" = "complete -F _kiv kiv" ] || fail "bash-completion did not load the installed completion: $loaded"

# Packaging meanwhile stages an install of its own, which must not change
# what make uninstall removes.
(cd "$rel" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
mk uninstall DESTDIR="$dest" >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log"; fail "make uninstall"; }
left=$(find "$dest" -type f -o -type l)
[ -z "$left" ] || fail "make uninstall left: $left"
[ ! -e "$root/share/doc/kiv" ] || fail "make uninstall left share/doc/kiv"
echo "ok: $(wc -l <<<"$expected") files installed and removed"
