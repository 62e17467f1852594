#!/usr/bin/env bash
# One door to the operating system: only src/backend/ may include SDL, EGL, GLES or audio headers.
set -euo pipefail
cd "$(dirname "$0")/../.."
hits=$(grep -rnE '#\s*include\s*[<"](SDL|SDL2/|EGL/|GLES|GL/|AL/|alsa/|pulse/)' src --include='*.h' --include='*.hpp' --include='*.cpp' \
  | grep -v '^src/backend/' || true)
if [ -n "$hits" ]; then
  echo "backend headers outside src/backend/:"
  echo "$hits"
  exit 1
fi
echo "layering: ok"
