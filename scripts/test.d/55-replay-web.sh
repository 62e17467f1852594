#!/usr/bin/env bash
# One journal, three players: the live desktop run that recorded it, its desktop replay, and the web
# build's own code replaying it under node. All three must give the same trace hash.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/web --build >/dev/null
game=build/fistlane
replayer=build-web/replay/fistlane-replay.js
[ -x "$game" ] || { echo "55-replay-web: $game is missing (build first)" >&2; exit 1; }
[ -f "$replayer" ] || { echo "55-replay-web: $replayer is missing" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export NODE_PATH=/usr/share/nodejs

check() {  # name, desktop-only or web too, then the live run's flags
  local name=$1 players=$2; shift 2
  local dir="$out/$name" live native web
  mkdir -p "$dir"
  live=$("$game" "$@" --data-dir "$dir/data" --journal "$dir/j.fljournal" --trace-hash - 2>"$dir/live.err") ||
    { cat "$dir/live.err" >&2; echo "55-replay-web: $name: the live run failed" >&2; exit 1; }
  native=$("$game" --headless --no-draw --replay "$dir/j.fljournal" --gallery tests/app/data --trace-hash - 2>"$dir/native.err") ||
    { cat "$dir/native.err" >&2; echo "55-replay-web: $name: the desktop replay failed" >&2; exit 1; }
  web=$native
  if [ "$players" = web ]; then
    # node's fetch cannot read a local wasm file; the module falls back to reading it from disk.
    web=$(node --no-experimental-fetch "$replayer" --headless --no-draw --replay "$dir/j.fljournal" \
          --gallery tests/app/data --trace-hash - 2>"$dir/web.err") ||
      { tail -5 "$dir/web.err" >&2; echo "55-replay-web: $name: the web replay failed" >&2; exit 1; }
  fi
  local shown="web replay $web"
  [ "$players" = web ] || shown="no web replay"
  echo "55-replay-web: $name: live $live, desktop replay $native, $shown"
  [ "$live" = "$native" ] && [ "$native" = "$web" ] || { echo "55-replay-web: $name: the hashes differ" >&2; exit 1; }
}

check game web --headless --no-draw --autoplay --scene Game --setting GetTutorial=1 --signed-in --seed 11 --frames 10000
# The web build has no file decoder (the page's pictures come decoded from the browser), so a journal
# that picked a gallery file replays on the desktop only.
check photos desktop --headless --no-draw --size 540x960 --setting GetTutorial=1 --gallery tests/app/data \
  --input tests/menu/data/photo_session.jsonl --autoplay-from 200 --seed 5 --frames 10000
echo "55-replay-web: ok"
