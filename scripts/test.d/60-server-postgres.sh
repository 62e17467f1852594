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

out=$(FISTLANE_TEST_PG_URI="$PG_URI" "$tests" --gtest_brief=1 --gtest_filter='Databases/StoreTest.*/postgresql' 2>&1) ||
  { echo "$out"; exit 1; }
echo "$out" | tail -3
# A skipped case here means the database was not reached: that is a failure of this stage.
if echo "$out" | grep -q 'SKIPPED'; then echo "60-server-postgres: the PostgreSQL cases were skipped" >&2; exit 1; fi

# The server on PostgreSQL: migrations at start, a player, the board.
log=$(mktemp)
"$server" --db "$PG_URI" --port 0 >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$log"; pg_down' EXIT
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
echo "60-server-postgres: ok ($url on PostgreSQL)"
