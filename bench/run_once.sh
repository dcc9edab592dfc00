#!/usr/bin/env bash
# Runs one benchmark once (one short iteration of each row, a tenth of its
# data: bench/BenchOnce.h) and fails when it cannot run: when it ends badly,
# runs no row, or a row reports an error (a row that gives up with an error
# still lets the program end well). No timing is judged.
#   bench/run_once.sh <benchmark program> [its arguments]
set -u
bench="$1"; shift
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
export VX_BENCH_ONCE=1
# Google Benchmark 1.7 takes the minimum time in seconds: 0 runs one iteration.
"$bench" --benchmark_min_time=0 --benchmark_out="$out" --benchmark_out_format=json "$@"
rc=$?
[ "$rc" -eq 0 ] || { echo "run_once: $bench ended with $rc"; exit 1; }
rows=$(grep -c '"run_name"' "$out")
[ "$rows" -gt 0 ] || { echo "run_once: $bench ran no row"; exit 1; }
if grep -q '"error_occurred": *true' "$out"; then
  echo "run_once: a row reported an error:"
  grep -E '"(name|error_message)"' "$out" | grep -B1 '"error_message"'
  exit 1
fi
echo "run_once: $rows rows ran"
