#!/usr/bin/env bash
# Opens documents in kiv and in vim side by side, in one run, each in its own
# 120x40 tmux pane, and prints the time to the first frame, the peak memory
# and kiv's ratio to vim (medians over the rounds, programs taking turns so
# that both see the same load on the machine).
#   scripts/side-by-side.sh [-n ROUNDS] [-m MARKER] DOC...
# MARKER is text the first frame shows (default "author: John MacFarlane", which the
# shared benchmark documents start with). KIV names the kiv binary (default
# build/bench/kiv, as `make bench` builds it); KIV_OLD adds a second kiv, so a
# change can be measured against the binary before it. vim runs without
# settings, plugins or swap file (-u NONE -i NONE -n).
set -euo pipefail
rounds=3
marker="author: John MacFarlane"
while getopts "n:m:" o; do
  case $o in
    n) rounds=$OPTARG ;;
    m) marker=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: side-by-side.sh [-n ROUNDS] [-m MARKER] DOC..." >&2; exit 2; }
kiv=${KIV:-build/bench/kiv}
[ -x "$kiv" ] || { echo "side-by-side.sh: no kiv binary at $kiv (run make bench or set KIV)" >&2; exit 1; }
command -v tmux >/dev/null || { echo "side-by-side.sh: tmux is needed (scripts/deps.sh test)" >&2; exit 1; }
command -v vim >/dev/null || { echo "side-by-side.sh: vim is needed (scripts/deps.sh test)" >&2; exit 1; }

sock=kiv-side-$$
tmx() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tmx kill-server 2>/dev/null || true' EXIT

# Prints "seconds peak_kib" for one opening of a document.
measure() {
  local cmd=$1 t0 t1 pid hwm=0 h
  t0=$(date +%s%N)
  tmx new-session -d -s run -x 120 -y 40 "exec $cmd"
  pid=$(tmx display-message -p -t run '#{pane_pid}')
  until tmx capture-pane -p -t run 2>/dev/null | grep -qF -- "$marker"; do
    kill -0 "$pid" 2>/dev/null || { echo "side-by-side.sh: $cmd ended before showing \"$marker\"" >&2; exit 1; }
    sleep 0.01
  done
  t1=$(date +%s%N)
  # Work done right after the first frame counts towards the peak too.
  for _ in 1 2 3 4 5; do
    h=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "${h:-0}" -gt "$hwm" ] && hwm=$h
    sleep 0.1
  done
  tmx kill-session -t run
  while kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
  echo "$(((t1 - t0) / 1000000)) $hwm"
}

median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

names=(kiv vim)
cmds=("$kiv" "vim -u NONE -i NONE -n")
if [ -n "${KIV_OLD:-}" ]; then
  names+=(kiv-old)
  cmds+=("$KIV_OLD")
fi

printf "%-14s %-8s %10s %10s %12s %12s\n" document program "open ms" "peak MiB" "time/vim" "memory/vim"
for doc in "$@"; do
  [ -f "$doc" ] || { echo "side-by-side.sh: no document $doc" >&2; exit 1; }
  declare -A times=() mems=()
  for ((r = 0; r < rounds; r++)); do
    for i in "${!names[@]}"; do
      read -r t m < <(measure "${cmds[$i]} $(printf %q "$doc")")
      times[$i]+="$t "
      mems[$i]+="$m "
    done
  done
  vt=$(echo "${times[1]}" | tr ' ' '\n' | grep . | median)
  vm=$(echo "${mems[1]}" | tr ' ' '\n' | grep . | median)
  for i in "${!names[@]}"; do
    t=$(echo "${times[$i]}" | tr ' ' '\n' | grep . | median)
    m=$(echo "${mems[$i]}" | tr ' ' '\n' | grep . | median)
    awk -v d="$(basename "$doc")" -v n="${names[$i]}" -v t="$t" -v m="$m" -v vt="$vt" -v vm="$vm" \
      'BEGIN {printf "%-14s %-8s %10d %10.0f %12.2f %12.2f\n", d, n, t, m / 1024, t / vt, m / vm}'
  done
  unset times mems
done
