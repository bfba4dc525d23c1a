#!/usr/bin/env bash
# Builds the shared benchmark documents once, then runs every benchmark.
set -euo pipefail
build=${1:-build/bench}
corpus=${KIV_CORPUS:-build/corpus}
shared=$(cd "$(dirname "$0")/../.." && pwd)/shared
if [ ! -f "$corpus/doc100m.md" ]; then
  mkdir -p "$corpus"
  bash "$shared/bench/corpus.sh" "$corpus"
fi
export KIV_CORPUS=$(cd "$corpus" && pwd)
for b in "$build"/bench/kiv_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
