#!/usr/bin/env bash
# The leaderboard server's store on a real PostgreSQL 15 (started here in a temporary folder and
# stopped on every way out), and fistlane-server itself serving from it.
set -euo pipefail
cd "$(dirname "$0")/../.."
tests=${FISTLANE_SERVER_TESTS:-build/tests/server/server_tests}
server=${FISTLANE_SERVER:-build/src/server/fistlane-server}
[ -x "$tests" ] && [ -x "$server" ] || { echo "60-server-postgres: build the default preset first" >&2; exit 1; }
. scripts/lib/postgres.sh
pg_up fistlane_test

# Stopping and starting this PostgreSQL under a running store or server (restart starts a stopped
# server with the options it last ran with).
pg_ctl="$PG_BIN/pg_ctl"
if [ "$(id -u)" = 0 ]; then pg_ctl="runuser -u nobody -- $pg_ctl"; fi
export FISTLANE_TEST_PG_STOP="$pg_ctl -D $PG_DIR/data -m fast -w -t 30 stop >/dev/null"
export FISTLANE_TEST_PG_START="$pg_ctl -D $PG_DIR/data -l $PG_DIR/server.log -w -t 60 restart >/dev/null 2>&1"

out=$(FISTLANE_TEST_PG_URI="$PG_URI" "$tests" --gtest_brief=1 --gtest_filter='Databases/StoreTest.*/postgresql' 2>&1) ||
  { echo "$out"; exit 1; }
echo "$out" | tail -3
# A skipped case here means the database was not reached: that is a failure of this stage.
if echo "$out" | grep -q 'SKIPPED'; then echo "60-server-postgres: the PostgreSQL cases were skipped" >&2; exit 1; fi

# The server on PostgreSQL: migrations at start, a player, the board.
log=$(mktemp)
"$server" --db "$PG_URI" --port 0 >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log" "$log.body"; pg_down' EXIT
for _ in $(seq 300); do
  grep -q 'listening on' "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
url=$(grep -o 'http://[0-9.:]*' "$log" | head -1 || true)
[ -n "$url" ] || { echo "60-server-postgres: the server did not start" >&2; cat "$log" >&2; exit 1; }
check() {  # what, path, pattern the answer must hold ([-d ''] posts)
  local what=$1; shift
  local pattern=${*: -1} answer
  answer=$(curl -sf --max-time 20 "${@:1:$#-1}") || { echo "60-server-postgres: $what: no answer" >&2; cat "$log" >&2; exit 1; }
  grep -q -- "$pattern" <<<"$answer" || { echo "60-server-postgres: $what: $answer" >&2; exit 1; }
}
check "new player" -d '' "$url/v1/players" '"token"'
check "health" "$url/v1/health" '"ok":true'
check "week board" "$url/v1/board?period=week" '"entries"'

# PostgreSQL restarts under the running server: while it is down each request answers 503 with the
# stable code, and once it is back the same server answers again (each thread connects anew).
expect_down() {  # what, curl arguments
  local what=$1 status; shift
  status=$(curl -s --max-time 20 -o "$log.body" -w '%{http_code}' "$@") || true
  [ "$status" = 503 ] && grep -q '"code":"store_unavailable"' "$log.body" ||
    { echo "60-server-postgres: $what while PostgreSQL is down: $status $(cat "$log.body")" >&2; exit 1; }
}
eval "$FISTLANE_TEST_PG_STOP"
expect_down "board" "$url/v1/board?period=all"
expect_down "new player" -d '' "$url/v1/players"
expect_down "health" "$url/v1/health"
eval "$FISTLANE_TEST_PG_START"
for _ in 1 2 3 4 5 6 7 8; do  # more requests than one connection: several of the server's threads
  check "board after the restart" "$url/v1/board?period=all" '"entries"'
done
check "new player after the restart" -d '' "$url/v1/players" '"token"'
check "health after the restart" "$url/v1/health" '"ok":true'
kill -0 "$pid" 2>/dev/null || { echo "60-server-postgres: the server died with PostgreSQL" >&2; cat "$log" >&2; exit 1; }
echo "60-server-postgres: ok ($url on PostgreSQL)"
