#!/usr/bin/env bash
# A bounded libFuzzer run of the image loader (outside pictures, PNG and JPEG) from the seed corpus in
# fuzz/corpus-image/; any crash, leak, timeout or oversized allocation fails the stage and is kept in
# build-fuzz/findings/31-fuzz-image/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/test.d/fuzz-stage.bash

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

# The target's own limits allow at most 1 Mpixel: 64 MB for one allocation is plenty.
fuzz_stage 31-fuzz-image fuzz_image_loader fuzz/corpus-image 65536
