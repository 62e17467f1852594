#!/usr/bin/env bash
# The layers, by their #includes:
#   only src/backend/ may include SDL, EGL, GLES or audio headers (one door to the operating system);
#   src/backend/ includes nothing of the game, its scenes, its services or the app (it knows the
#   engine layer only);
#   src/services/ includes nothing of the app, src/server/ no backend, and src/platform/ nothing above it.
set -euo pipefail
cd "$(dirname "$0")/../.."
fail=0
report() {  # what, hits
  if [ -n "$2" ]; then
    echo "layering: $1:"
    echo "$2"
    fail=1
  fi
}
src() { grep -rnE "$1" "${@:2}" --include='*.h' --include='*.hpp' --include='*.cpp' || true; }

report "backend headers outside src/backend/" \
  "$(src '#\s*include\s*[<"](SDL|SDL2/|EGL/|GLES|GL/|AL/|alsa/|pulse/)' src | grep -v '^src/backend/' || true)"
game='(app|scenes|services|player|scoring|track|flow|menu|tutorial|tools)/'
report "src/backend/ including the game, its scenes, services or the app" \
  "$(src "#\s*include\s*\"$game" src/backend)"
report "src/services/ including the app" "$(src '#\s*include\s*"app/' src/services)"
report "src/server/ including a backend" "$(src '#\s*include\s*"backend/' src/server)"
report "src/platform/ including anything above it" \
  "$(src "#\s*include\s*\"(backend/|$game)" src/platform)"
[ "$fail" = 0 ] || exit 1
echo "layering: ok"
