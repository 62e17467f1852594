#!/usr/bin/env bash
# Runs the server benchmarks with a throw-away PostgreSQL 15 beside the embedded database.
# FISTLANE_BENCH_SERVER_CPU=N pins the benchmark's fistlane-server and every PostgreSQL process
# (the backends it forks later inherit it) to core N; run the benchmark itself on other cores, e.g.
#   FISTLANE_BENCH_SERVER_CPU=10 taskset -c 2-9 bench/server/postgres.sh --benchmark_filter=Board
# FISTLANE_BENCH_PG_CPU=M pins PostgreSQL to core M instead (the server stays on N): a database on
# a core of its own beside the server's, e.g.
#   FISTLANE_BENCH_SERVER_CPU=9 FISTLANE_BENCH_PG_CPU=8 taskset -c 2-7 bench/server/postgres.sh ...
# FISTLANE_SERVER_BENCH runs another build's server_bench (FISTLANE_BENCH_SERVER: its fistlane-server).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/postgres.sh
pg_up fistlane_bench
pg_cpu=${FISTLANE_BENCH_PG_CPU:-${FISTLANE_BENCH_SERVER_CPU:-}}
if [ -n "$pg_cpu" ]; then
  postmaster=$(head -1 "$PG_DIR/data/postmaster.pid")
  for p in "$postmaster" $(ps -o pid= --ppid "$postmaster"); do taskset -acp "$pg_cpu" "$p" >/dev/null; done
fi
FISTLANE_BENCH_PG_URI="$PG_URI" "${FISTLANE_SERVER_BENCH:-build/bench/server/server_bench}" "$@"
