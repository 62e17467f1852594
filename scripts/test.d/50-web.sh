#!/usr/bin/env bash
# The web build in a real browser: builds build-web/ and runs tests/web (headless Chromium, driven by
# Playwright with a phone's touch screen). Screenshots land in build-web/test-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/web --build

major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0)
if [ "$major" -lt 20 ]; then
  echo "50-web: playwright-core needs node 20 or later (found $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi
# The online test runs the desktop build's server and game beside the page.
for f in build/src/server/fistlane-server build/fistlane; do
  [ -x "$f" ] || { echo "50-web: $f is missing (build the default preset first)" >&2; exit 1; }
done
cd tests/web
# Exactly the locked playwright-core; it brings no browser (Debian's chromium is used).
npm ci --no-audit --no-fund --loglevel=error
node --test web.test.mjs app.test.mjs journal.test.mjs scale.test.mjs online.test.mjs
