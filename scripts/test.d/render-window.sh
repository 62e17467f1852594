#!/usr/bin/env bash
# A real X window under Xvfb: the same renderer through SDL's x11 driver must show the scene, and a
# screenshot of that window must not be an empty picture.
set -euo pipefail
cd "$(dirname "$0")/../.."
demo=build/tests/render/fistlane_render_demo
[ -x "$demo" ] || { echo "render-window: $demo is missing (build first)"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy FISTLANE_WINDOW=1 \
  xvfb-run -a -s "-screen 0 1080x1920x24" "$demo" "$out/window.png" 540 960
python3 - "$out/window.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
w, h = struct.unpack('>II', data[16:24])
assert (w, h) == (540, 960), (w, h)
idat, i = b'', 8
while i < len(data):
    n, kind = struct.unpack('>I4s', data[i:i + 8])
    if kind == b'IDAT':
        idat += data[i + 8:i + 8 + n]
    i += 12 + n
raw = zlib.decompress(idat)
stride = 1 + w * 3
# Rows are filtered, so these are not colours, but a blank picture gives almost no variety.
colours = {raw[y * stride + 1 + x * 3:y * stride + 4 + x * 3] for y in range(0, h, 16) for x in range(0, w, 16)}
assert len(colours) > 50, 'the window shows almost nothing: %d distinct samples' % len(colours)
print('render-window: %dx%d, %d distinct samples' % (w, h, len(colours)))
PY
