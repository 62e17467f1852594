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
