#!/bin/bash
# Instructions per frame (callgrind's count, every thread: the main one and the rasteriser's) of the
# benchmarks BM_GameFrameInstructions, BM_BusyFrameInstructions and BM_BaselineInstructions, one line each:
#   bench/render/count-instructions.sh [BENCHMARK_BINARY] [FILTER]
# Default binary build/bench/render/fistlane_render_bench, default filter every one of them.
set -euo pipefail
bin=${1:-build/bench/render/fistlane_render_bench}
filter=${2:-'BM_GameFrameInstructions|BM_BusyFrameInstructions|BM_BaselineInstructions'}
command -v valgrind > /dev/null || { echo "count-instructions: valgrind is not installed" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for name in $("$bin" --benchmark_list_tests --benchmark_filter="$filter"); do
  LP_NUM_THREADS=${LP_NUM_THREADS:-2} valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out/cg" \
    "$bin" --benchmark_filter="^${name}\$" > "$out/log" 2>&1 || { echo "$name: failed (see valgrind's log)" >&2; tail -5 "$out/log" >&2; exit 1; }
  total=$(awk '/^totals:/ {print $2}' "$out"/cg*)
  iterations=$(echo "$name" | sed -n 's/.*iterations:\([0-9]*\).*/\1/p')
  awk -v n="$name" -v t="$total" -v i="${iterations:-10}" 'BEGIN {printf "%-60s %8.2f M instructions a frame\n", n, t / i / 1e6}'
  rm -f "$out"/cg*
done
