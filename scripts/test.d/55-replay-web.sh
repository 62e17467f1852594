#!/usr/bin/env bash
# One journal, three players: the live desktop run that recorded it, its desktop replay, and the web
# build's own code replaying it under node. All three must give the same trace hash, and a photo
# stored in the game the same photo file (the trace names textures, not their pixels).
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

check() {  # name, the gallery folder, then the live run's flags
  local name=$1 gallery=$2; shift 2
  local dir="$out/$name" live native web
  mkdir -p "$dir"
  live=$("$game" "$@" --gallery "$gallery" --data-dir "$dir/data" --journal "$dir/j.fljournal" --trace-hash - 2>"$dir/live.err") ||
    { cat "$dir/live.err" >&2; echo "55-replay-web: $name: the live run failed" >&2; exit 1; }
  native=$("$game" --headless --no-draw --replay "$dir/j.fljournal" --gallery "$gallery" --data-dir "$dir/native" \
           --trace-hash - 2>"$dir/native.err") ||
    { cat "$dir/native.err" >&2; echo "55-replay-web: $name: the desktop replay failed" >&2; exit 1; }
  # node's fetch cannot read a local wasm file; the module falls back to reading it from disk.
  web=$(node --no-experimental-fetch "$replayer" --headless --no-draw --replay "$dir/j.fljournal" \
        --gallery "$gallery" --data-dir "$dir/web" --trace-hash - 2>"$dir/web.err") ||
    { tail -5 "$dir/web.err" >&2; echo "55-replay-web: $name: the web replay failed" >&2; exit 1; }
  echo "55-replay-web: $name: live $live, desktop replay $native, web replay $web"
  [ "$live" = "$native" ] && [ "$native" = "$web" ] || { echo "55-replay-web: $name: the hashes differ" >&2; exit 1; }
  if [ -f "$dir/data/userdata.dat" ]; then
    for p in native web; do
      cmp -s "$dir/data/userdata.dat" "$dir/$p/userdata.dat" ||
        { echo "55-replay-web: $name: the $p replay stored another photo file" >&2; exit 1; }
    done
    echo "55-replay-web: $name: the same photo file from all three ($(sha256sum <"$dir/data/userdata.dat" | cut -c1-16))"
  fi
}

check game tests/app/data --headless --no-draw --autoplay --scene Game --setting GetTutorial=1 --signed-in --seed 11 --frames 10000
# The photo session picks the gallery's one picture: a PNG, then a JPEG, decoded in the web build by
# libpng and libjpeg-turbo compiled from Debian's sources.
photos=(--headless --no-draw --size 540x960 --setting GetTutorial=1 --input tests/menu/data/photo_session.jsonl
        --autoplay-from 200 --seed 5 --frames 10000)
check photos-png tests/app/data "${photos[@]}"
check photos-jpeg tests/app/data-jpeg "${photos[@]}"
[ -f "$out/photos-png/data/userdata.dat" ] && [ -f "$out/photos-jpeg/data/userdata.dat" ] ||
  { echo "55-replay-web: a photo session stored no photo" >&2; exit 1; }
echo "55-replay-web: ok"
