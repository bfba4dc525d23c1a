#!/usr/bin/env bash
# Runs every benchmark on the shared benchmark documents, found in the folder
# KIV_CORPUS names; when they are missing there, KIV_CORPUS_SCRIPT names the
# script that builds them (it takes the folder as its argument).
#   bench.sh [BUILD]    run the benchmarks built in BUILD (default build/bench)
#   bench.sh --check    only check that the documents can be found
set -euo pipefail
build=${1:-build/bench}
corpus=${KIV_CORPUS:-}
if [ -z "$corpus" ]; then
  echo "bench.sh: KIV_CORPUS is not set: name the folder of the benchmark documents" \
    "(doc100m.md, line10m.md, ...), e.g. make bench KIV_CORPUS=/tmp/corpus" >&2
  exit 1
fi
if [ ! -f "$corpus/doc100m.md" ]; then
  if [ -z "${KIV_CORPUS_SCRIPT:-}" ]; then
    echo "bench.sh: no benchmark documents in $corpus: build them there, or set KIV_CORPUS_SCRIPT" \
      "to the script that builds them" >&2
    exit 1
  fi
  [ "$build" = --check ] && exit 0
  mkdir -p "$corpus"
  bash "$KIV_CORPUS_SCRIPT" "$corpus" >/dev/null
fi
[ "$build" = --check ] && exit 0
export KIV_CORPUS=$(cd "$corpus" && pwd)
for b in "$build"/bench/kiv_bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
