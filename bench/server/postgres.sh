#!/usr/bin/env bash
# Runs the server benchmarks with a throw-away PostgreSQL 15 beside the embedded database.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/postgres.sh
pg_up fistlane_bench
FISTLANE_BENCH_PG_URI="$PG_URI" build/bench/server/server_bench "$@"
