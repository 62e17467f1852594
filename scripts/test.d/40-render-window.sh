#!/usr/bin/env bash
# A real X window under Xvfb: the same renderer through SDL's x11 driver must show the scene (many
# colours, not a blank picture), and the screenshot of that window must be a PNG of its size.
set -euo pipefail
cd "$(dirname "$0")/../.."
demo=build/tests/render/fistlane_render_demo
[ -x "$demo" ] || { echo "40-render-window: $demo is missing (build first)" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy FISTLANE_WINDOW=1 FISTLANE_CHECK=1 \
  xvfb-run -a -s "-screen 0 1080x1920x24" "$demo" "$out/window.png" 540 960
# PNG signature, then the IHDR width and height (540 = 0x21c, 960 = 0x3c0).
sig=$(od -An -tx1 -N24 "$out/window.png" | tr -d ' \n')
[ "${sig:0:16}" = 89504e470d0a1a0a ] || { echo "40-render-window: not a PNG" >&2; exit 1; }
[ "${sig:32:16}" = 0000021c000003c0 ] || { echo "40-render-window: wrong size ${sig:32:16}" >&2; exit 1; }
echo "40-render-window: ok"

# The game itself in a window, played by the bot, and a screenshot of that window. A blank or
# single-colour 540 x 960 picture compresses to a few kilobytes; the game's is well over 30.
game=build/fistlane
[ -x "$game" ] || { echo "40-render-window: $game is missing" >&2; exit 1; }
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1080x1920x24" \
  "$game" --autoplay --scene Game --setting GetTutorial=1 --frames 240 --screenshot "$out/game.png" --at 239 \
  --data-dir "$out/data" >"$out/game.log" 2>&1 || { cat "$out/game.log" >&2; exit 1; }
sig=$(od -An -tx1 -N24 "$out/game.png" | tr -d ' \n')
[ "${sig:0:16}" = 89504e470d0a1a0a ] && [ "${sig:32:16}" = 0000021c000003c0 ] || { echo "40-render-window: game.png is not a 540x960 PNG" >&2; exit 1; }
size=$(stat -c %s "$out/game.png")
[ "$size" -gt 30000 ] || { echo "40-render-window: the game window looks blank ($size bytes)" >&2; exit 1; }
echo "40-render-window: game window ok ($size bytes)"

# A game played in the window with xdotool's mouse leaves a journal that replays, headless and
# without drawing, to the very trace the window run wrote: the same final score and lives, the same
# hash of every frame.
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1080x1920x24" \
  bash scripts/test.d/lib/window-game.sh "$game" "$out" || { cat "$out/live.log" >&2; exit 1; }
"$game" --headless --no-draw --replay "$out/window.fljournal" --trace "$out/replay.jsonl" >"$out/replay.log" 2>&1 \
  || { cat "$out/replay.log" >&2; exit 1; }
final() { tail -1 "$1" | grep -oE '"(Score|lifescount)":[0-9]+' | tr '\n' ' '; }
live=$(sha256sum <"$out/live.jsonl" | cut -c1-16) replayed=$(sha256sum <"$out/replay.jsonl" | cut -c1-16)
echo "40-render-window: window game: $(final "$out/live.jsonl")trace $live; replay: $(final "$out/replay.jsonl")trace $replayed"
grep -q '"onPunch":true' "$out/live.jsonl" || { echo "40-render-window: xdotool's gestures threw no fist" >&2; exit 1; }
[ "$live" = "$replayed" ] || { echo "40-render-window: the replay of the window game differs" >&2; exit 1; }
[ "$(final "$out/live.jsonl")" = "$(final "$out/replay.jsonl")" ] || exit 1
echo "40-render-window: window journal replays exactly ($(stat -c %s "$out/window.fljournal") bytes of journal)"
