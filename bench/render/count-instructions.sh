#!/bin/bash
# Instructions per frame (callgrind's count, every thread: the main one and the rasteriser's) of the
# benchmarks BM_GameFrameInstructions, BM_BusyFrameInstructions and BM_BaselineInstructions, one line each,
# with the main thread's share beside it: llvmpipe sets up every triangle there before its rasteriser
# threads start, so that share runs beside nothing and costs the frame more than its count says.
#   bench/render/count-instructions.sh [BENCHMARK_BINARY] [FILTER]
# Default binary build/bench/render/fistlane_render_bench, default filter every one of them.
set -euo pipefail
bin=${1:-build/bench/render/fistlane_render_bench}
filter=${2:-'BM_GameFrameInstructions|BM_BusyFrameInstructions|BM_BaselineInstructions'}
command -v valgrind > /dev/null || { echo "count-instructions: valgrind is not installed" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for name in $("$bin" --benchmark_list_tests --benchmark_filter="$filter"); do
  LP_NUM_THREADS=${LP_NUM_THREADS:-2} valgrind --tool=callgrind --separate-threads=yes --instr-atstart=no \
    --callgrind-out-file="$out/cg" "$bin" --benchmark_filter="^${name}\$" > "$out/log" 2>&1 ||
    { echo "$name: failed (see valgrind's log)" >&2; tail -5 "$out/log" >&2; exit 1; }
  # One file a thread: cg-01 is the main one.
  total=$(awk '/^totals:/ {t += $2} END {print t}' "$out"/cg-*)
  main=$(awk '/^totals:/ {print $2}' "$out"/cg-01)
  iterations=$(echo "$name" | sed -n 's/.*iterations:\([0-9]*\).*/\1/p')
  awk -v n="$name" -v t="$total" -v m="$main" -v i="${iterations:-10}" \
    'BEGIN {printf "%-60s %8.2f M instructions a frame, %6.2f M of them on the main thread\n", n, t / i / 1e6, m / i / 1e6}'
  rm -f "$out"/cg*
done
