#!/usr/bin/env bash
# A bounded libFuzzer run of the photo file reader: 60 seconds from the seed corpus; any crash, leak,
# timeout or oversized allocation fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_photo_file

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp fuzz/corpus/* "$work/corpus/"

# -malloc_limit_mb: a single allocation beyond what any photo file here justifies is a finding too.
./build-fuzz/fuzz/fuzz_photo_file "$work/corpus" \
  -max_total_time="${FISTLANE_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=1536 -malloc_limit_mb=64 \
  -max_len=4096 -print_final_stats=1 -artifact_prefix="$work/artifacts/" 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  echo "30-fuzz: the photo file fuzzer found a fault (exit $status); inputs:" >&2
  for f in "$work/artifacts"/*; do [ -e "$f" ] && { echo "$f" >&2; xxd "$f" | head -20 >&2; }; done
  exit 1
fi
echo "30-fuzz: no crash, leak or timeout"
