#!/usr/bin/env bash
# manual.sh KIV PAGE: the manual page renders without a warning through groff
# and man, has its sections, and names every option and command --help lists.
set -euo pipefail
kiv=$1 page=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -s "$page" ] || fail "no manual page at $page"

for dev in ps ascii utf8; do
  warnings=$(groff -man -ww -T$dev -z "$page" 2>&1) || fail "groff -T$dev failed: $warnings"
  [ -z "$warnings" ] || fail "groff -T$dev warns: $warnings"
done
warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null) || fail "man -l failed: $warnings"
[ -z "$warnings" ] || fail "man -l warns: $warnings"

# Plain text, no overstriking, ASCII hyphens.
text=$(groff -man -Tascii -P-c -P-b -P-u "$page")
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS COMMANDS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$text" || fail "no section $section"
done
for var in TERM COLORTERM TMPDIR HOME PATH DISPLAY WAYLAND_DISPLAY; do
  grep -qE "^ +$var( |\$)" <<<"$text" || fail "ENVIRONMENT does not name $var"
done

help=$("$kiv" --help)
# The names column of the OPTIONS block, and the /words of the command list.
options=$(awk '/^OPTIONS$/{on=1; next} on && /^$/{exit} on {print substr($0, 1, 28)}' <<<"$help" |
  grep -oE '(^| )--?[a-z][a-z-]*|^  -$' | tr -d ' ')
commands=$(grep -oE '^    /[a-z]+' <<<"$help" | tr -d ' ')
[ "$(wc -l <<<"$options")" -ge 15 ] || fail "read too few options from --help: $options"
[ "$(wc -l <<<"$commands")" -ge 10 ] || fail "read too few commands from --help: $commands"
for word in $options $commands; do
  grep -qE -- "(^|[ ,])$word([ ,.=]|\$)" <<<"$text" || fail "the manual does not list $word"
done
echo "ok: $(wc -l <<<"$options") options, $(wc -l <<<"$commands") commands"
