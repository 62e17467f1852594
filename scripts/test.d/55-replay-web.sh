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

check() {  # name, then the live run's flags
  local name=$1; shift
  local dir="$out/$name" live native web
  mkdir -p "$dir"
  live=$("$game" "$@" --data-dir "$dir/data" --journal "$dir/j.fljournal" --trace-hash - 2>/dev/null)
  native=$("$game" --headless --no-draw --replay "$dir/j.fljournal" --gallery tests/app/data --trace-hash - 2>/dev/null)
  # node's fetch cannot read a local wasm file; the module falls back to reading it from disk.
  web=$(node --no-experimental-fetch "$replayer" --headless --no-draw --replay "$dir/j.fljournal" \
        --gallery tests/app/data --trace-hash - 2>/dev/null)
  echo "55-replay-web: $name: live $live, desktop replay $native, web replay $web"
  [ "$live" = "$native" ] && [ "$native" = "$web" ] || { echo "55-replay-web: $name: the hashes differ" >&2; exit 1; }
}

check game --headless --no-draw --autoplay --scene Game --setting GetTutorial=1 --signed-in --seed 11 --frames 10000
check photos --headless --no-draw --size 540x960 --setting GetTutorial=1 --gallery tests/app/data \
  --input tests/menu/data/photo_session.jsonl --autoplay-from 200 --seed 5 --frames 10000
echo "55-replay-web: ok"
