#!/usr/bin/env bash
# completion.sh SCRIPT WORK: with bash-completion loaded, the generated bash
# completion completes options, themes, folders and files.
set -euo pipefail
script=$(realpath "$1") work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -s "$script" ] || fail "no completion script at $script"
rm -rf "$work" && mkdir -p "$work/notes" && touch "$work/notes.md"
cd "$work"

# Each case: the words typed so far (the last is the one completed), then
# the completions expected, sorted.
cases=(
  "kiv --the|--theme"
  "kiv --theme |gruvbox midnight mono ocean paper terminal"
  "kiv --theme p|paper"
  "kiv --theme = pa|paper"
  "kiv --vault no|notes"
  "kiv --export no|notes notes.md"
  "kiv --tab-width |"
  "kiv --no-m|--no-menu --no-mouse"
  "kiv -- --th|"
)
for c in "${cases[@]}"; do
  typed=${c%%|*} want=${c#*|}
  got=$(bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
    _kiv kiv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " "' _ "$script" "$typed")
  [ "$got" = "$want" ] || fail "\"$typed\" completes to \"$got\", not \"$want\""
done
echo "ok: ${#cases[@]} cases"
