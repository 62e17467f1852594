#!/usr/bin/env bash
# The game in a real window under Xvfb against a local fistlane-server: the bot's first game reaches
# the shared board, verified; then the server stops in the middle of the next game, that game waits
# in the outbox, and once the server is back the running game's client sends it.
set -euo pipefail
cd "$(dirname "$0")/../.."
game=build/fistlane server=build/src/server/fistlane-server
[ -x "$game" ] && [ -x "$server" ] || { echo "61-server-window: build the default preset first" >&2; exit 1; }
out=$(mktemp -d /tmp/fistlane-server-window-XXXXXX)
server_pid="" game_pid=""
cleanup() {
  # Only what this script started: the server, and the window's process group (xvfb-run, Xvfb, the game).
  if [ -n "$game_pid" ]; then kill -TERM -- "-$game_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$game_pid" ]; then
    for _ in $(seq 50); do kill -0 -- "-$game_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$game_pid" 2>/dev/null || true
  fi
  rm -rf "$out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() {
  echo "61-server-window: $*" >&2
  for f in server.log game.log; do [ -f "$out/$f" ] && { echo "--- $f" >&2; tail -30 "$out/$f" >&2; }; done
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
within() {
  local until=$(( $(date +%s) + $1 )); shift
  until "$@"; do [ "$(date +%s)" -lt "$until" ] || return 1; sleep 0.2; done
}

started() { grep -q 'listening on' "$out/server.log" || ! kill -0 "$server_pid" 2>/dev/null; }
start_server() {  # port (0: any free one); false when it could not listen there
  : >"$out/server.log"
  "$server" --data-dir "$out/server" --port "$1" --workers 2 >>"$out/server.log" 2>&1 &
  server_pid=$!
  within 30 started
  grep -q 'listening on' "$out/server.log" && return 0
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  return 1
}
stop_server() {
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}
sent() { grep -c 'game sent, verified score' "$out/game.log" || true; }
sent_at_least() { [ "$(sent)" -ge "$1" ]; }
queued() { compgen -G "$out/data/outbox/*.fljournal" >/dev/null; }
best() { curl -sf "$url/v1/board?period=all" | grep -oE '"score":[0-9]+' | head -1 | cut -d: -f2; }

start_server 0 || fail "the server did not start"
url=$(grep -oE 'http://127\.0\.0\.1:[0-9]+' "$out/server.log" | head -1)
port=${url##*:}

# A weak bot plays game after game in the window until this script ends the run.
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy setsid xvfb-run -a -s "-screen 0 1080x1920x24" \
  "$game" --autoplay-skill 0.3 --scene Game --setting GetTutorial=1 --signed-in --frames 200000 --seed 8 \
  --data-dir "$out/data" --services "$url" >"$out/game.log" 2>&1 &
game_pid=$!

# 1. The first game, sent when it ends: on the board with the score the server's replay reached.
within 180 sent_at_least 1 || fail "the first game never reached the server"
first=$(grep -m1 -oE 'game sent, verified score [0-9]+' "$out/game.log" | grep -oE '[0-9]+$')
[ "$(best)" = "$first" ] || fail "the board shows $(best), the client was told $first"
echo "61-server-window: the window's first game is on the shared board, verified score $first"

# 2. The server goes away as soon as the first game is in, so the second game ends while it is away
# (however short that game is): that game waits in the outbox.
stop_server
within 180 queued || fail "the second game was not queued while the server was away"
grep -q 'does not answer' "$out/game.log" || fail "the client did not notice the server was away"
[ "$(sent)" -eq 1 ] || fail "a game was sent while the server was away"
echo "61-server-window: the server stopped mid-game; the game that ended meanwhile waits in the outbox"

# 3. Back on the same port with the same database: the running game's client sends it on its next try.
for _ in $(seq 20); do start_server "$port" && break; sleep 0.5; done
[ -n "$server_pid" ] || fail "the server could not listen on port $port again"
within 60 sent_at_least 2 || fail "the queued game did not arrive after the server came back"
second=$(grep -oE 'game sent, verified score [0-9]+' "$out/game.log" | sed -n 2p | grep -oE '[0-9]+$')
top=$(( first > second ? first : second ))
[ "$(best)" = "$top" ] || fail "the board's best is $(best), the two games scored $first and $second"
if queued; then fail "the outbox still holds a game after it was sent"; fi

# The run ends as a closed window does (SDL turns the signal into a quit); it must close cleanly.
player=""
for st in /proc/[0-9]*/stat; do
  read -r pid comm _ ppid _ <"$st" 2>/dev/null || continue
  if [ "$ppid" = "$game_pid" ] && [ "$comm" = "(fistlane)" ]; then player=$pid; fi
done
[ -n "$player" ] || fail "the window's game is not running any more"
kill -TERM "$player"
status=0
wait "$game_pid" || status=$?
game_pid=""
[ "$status" = 0 ] || fail "the window run ended with status $status"
echo "61-server-window: ok (the queued game, score $second, arrived after the restart; the board's best is $top)"
