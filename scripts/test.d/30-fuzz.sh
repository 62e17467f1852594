#!/usr/bin/env bash
# A bounded libFuzzer run of the photo file reader: 60 seconds from the seed corpus; any crash, leak,
# timeout or oversized allocation fails the stage and is kept in build-fuzz/findings/30-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/test.d/fuzz-stage.bash

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_photo_file

# -malloc_limit_mb (64): a single allocation beyond what any photo file here justifies is a finding too.
fuzz_stage 30-fuzz fuzz_photo_file fuzz/corpus 4096
