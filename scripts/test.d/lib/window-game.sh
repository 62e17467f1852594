#!/usr/bin/env bash
# Inside an X server (xvfb-run): plays the game in a window with xdotool's taps and swipes while it
# records its journal and trace. Usage: window-game.sh GAME OUT_DIR
set -euo pipefail
game=$1 out=$2
"$game" --scene Game --setting GetTutorial=1 --frames 900 --seed 21 --data-dir "$out/data" \
  --journal "$out/window.fljournal" --trace "$out/live.jsonl" >"$out/live.log" 2>&1 &
pid=$!
xdotool search --sync --onlyvisible --name '^Fistlane$' >/dev/null
sleep 2
# The 540 x 960 window sits in the middle of the 1080 x 1920 screen: its (x, y) is (270 + x, 480 + y).
# Swipes up, right, down and left from the middle, and a tap, again and again.
at() { echo $((270 + $1)) $((480 + $2)); }
for round in 1 2 3 4 5 6; do
  for to in "270 250" "420 430" "270 620" "120 430" "270 430"; do
    xdotool mousemove $(at 270 430) mousedown 1 sleep 0.05 mousemove $(at $to) sleep 0.05 mouseup 1
    sleep 0.2
  done
done
wait "$pid"
