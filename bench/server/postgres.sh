#!/usr/bin/env bash
# Runs the server benchmarks with a throw-away PostgreSQL 15 beside the embedded database.
# FISTLANE_BENCH_SERVER_CPU=N pins the benchmark's fistlane-server and every PostgreSQL process
# (the backends it forks later inherit it) to core N; run the benchmark itself on other cores, e.g.
#   FISTLANE_BENCH_SERVER_CPU=10 taskset -c 2-9 bench/server/postgres.sh --benchmark_filter=Board
# FISTLANE_SERVER_BENCH runs another build's server_bench (FISTLANE_BENCH_SERVER: its fistlane-server).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/postgres.sh
pg_up fistlane_bench
if [ -n "${FISTLANE_BENCH_SERVER_CPU:-}" ]; then
  postmaster=$(head -1 "$PG_DIR/data/postmaster.pid")
  for p in "$postmaster" $(ps -o pid= --ppid "$postmaster"); do taskset -acp "$FISTLANE_BENCH_SERVER_CPU" "$p" >/dev/null; done
fi
FISTLANE_BENCH_PG_URI="$PG_URI" "${FISTLANE_SERVER_BENCH:-build/bench/server/server_bench}" "$@"
