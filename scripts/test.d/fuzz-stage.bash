# Shared by the fuzz stages (sourced, not a stage itself: the runner takes only *.sh).
# fuzz_stage NAME TARGET CORPUS_DIR MAX_LEN [libFuzzer flags...]
#
# Runs build-fuzz/fuzz/TARGET for FISTLANE_FUZZ_SECONDS (default 60) on a copy of CORPUS_DIR. What
# it finds (crash, leak, timeout, out of memory) stays in build-fuzz/findings/NAME/ with the whole
# log, is printed as hex, and fails the stage. The folder is emptied only by the next run of the
# same stage, so look there after a failure.
fuzz_stage() {
  local name=$1 target=$2 corpus=$3 max_len=$4
  shift 4
  local findings="build-fuzz/findings/$name" work="build-fuzz/fuzz-work/$name"
  rm -rf "$findings" "$work"
  mkdir -p "$findings" "$work/corpus"
  cp "$corpus"/* "$work/corpus/"

  # Every fresh allocation is filled with a non-zero byte, all of it: a read of memory nobody wrote
  # then goes the same way on every run instead of depending on what the heap held before.
  export ASAN_OPTIONS="malloc_fill_byte=190:max_malloc_fill_size=2147483647:detect_leaks=1:abort_on_error=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

  # No pipe: the exit status is the fuzzer's, and nothing is lost when it fails.
  local status=0
  "./build-fuzz/fuzz/$target" "$work/corpus" \
    -max_total_time="${FISTLANE_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=1536 -malloc_limit_mb=64 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/" "$@" >"$findings/log.txt" 2>&1 ||
    status=$?
  tail -n 25 "$findings/log.txt"

  local found=()
  for f in "$findings"/*; do
    [ "$(basename "$f")" = log.txt ] || found+=("$f")
  done
  if [ "$status" -ne 0 ] || [ ${#found[@]} -gt 0 ]; then
    echo "$name: the fuzzer found a fault (exit $status); the log and the inputs are kept in $findings/" >&2
    for f in "${found[@]}"; do
      echo "$f ($(stat -c %s "$f") bytes):" >&2
      od -A x -t x1 -v "$f" | head -n 1024 >&2  # 16 kB; the file itself is whole
    done
    return 1
  fi
  rm -rf "$work"
  echo "$name: no crash, leak or timeout in ${FISTLANE_FUZZ_SECONDS:-60} s"
}
