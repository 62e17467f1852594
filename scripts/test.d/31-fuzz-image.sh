#!/usr/bin/env bash
# A bounded libFuzzer run of the image loader (outside pictures): from the seed corpus in
# fuzz/corpus-image/; any crash, leak, timeout or oversized allocation fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ ! -e fuzz/CMakeLists.txt ]; then
  echo "31-fuzz-image: skipped, there is no fuzz/CMakeLists.txt yet"
  exit 0
fi
if ! grep -q 'image_loader.cmake' fuzz/CMakeLists.txt; then
  echo "31-fuzz-image: fuzz/CMakeLists.txt must include(image_loader.cmake)" >&2
  exit 1
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_image_loader

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp fuzz/corpus-image/* "$work/corpus/"

# The target's own limits allow at most 1 Mpixel: 64 MB for one allocation is plenty.
./build-fuzz/fuzz/fuzz_image_loader "$work/corpus" \
  -max_total_time="${FISTLANE_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=1536 -malloc_limit_mb=64 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/artifacts/" 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  echo "31-fuzz-image: the image loader fuzzer found a fault (exit $status); inputs:" >&2
  for f in "$work/artifacts"/*; do [ -e "$f" ] && { echo "$f" >&2; xxd "$f" | head -20 >&2; }; done
  exit 1
fi
echo "31-fuzz-image: no crash, leak or timeout"
