#!/usr/bin/env bash
# After a failed sanitizer ctest run: exits 0 when every failed program failed only because
# LeakSanitizer's own thread tracer crashed at exit ("Tracer caught signal", "LeakSanitizer has
# encountered a fatal error") after all of its tests had passed, and that program then passes when
# run once more. A leak report, a sanitizer error, a failed test or a crash of the program itself is
# never retried: the script exits 1 and the run fails.
#   scripts/lib/lsan-tracer-retry.sh BUILD_DIR
set -euo pipefail
dir=$1
tmp="$dir/Testing/Temporary"
[ -s "$tmp/LastTestsFailed.log" ] || exit 1
mapfile -t failed < <(sed 's/^[0-9]*://' "$tmp/LastTestsFailed.log")
for name in "${failed[@]}"; do
  # The program's own output, between its "N/M Test: NAME" line and its end-time line.
  block=$(awk -v n="$name" '$0 ~ "^[0-9]+/[0-9]+ Test: " n "$" {on=1} on {print} on && index($0, "\"" n "\" end time") {exit}' "$tmp/LastTest.log")
  if ! grep -q 'Tracer caught signal' <<<"$block" || ! grep -q 'LeakSanitizer has encountered a fatal error' <<<"$block" ||
     ! grep -q '^\[  PASSED  \]' <<<"$block" ||
     grep -qE 'FAILED TEST|ERROR: (Address|Leak|Undefined)Sanitizer|detected memory leaks|runtime error' <<<"$block"; then
    exit 1
  fi
done
echo "LeakSanitizer's tracer crashed at exit after every test had passed in: ${failed[*]}; running them once more"
regex="^($(IFS='|'; echo "${failed[*]}"))\$"
ctest --test-dir "$dir" --output-on-failure -R "$regex" --timeout 900
