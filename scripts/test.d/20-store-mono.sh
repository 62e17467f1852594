#!/usr/bin/env bash
# Photo files against the format's reference implementation (Mono's BinaryFormatter), both ways:
# our files deserialize in .NET with the same pixels, and .NET's files (lists grown by Add, so with
# spare capacity) load in our reader with the same hashes.
set -euo pipefail
cd "$(dirname "$0")/../.."

tool=${FISTLANE_PHOTOS:-build/src/tools/fistlane-photos}
[ -x "$tool" ] || { echo "20-store-mono: $tool is not built" >&2; exit 1; }
command -v mcs >/dev/null && command -v mono >/dev/null || { echo "20-store-mono: mono-mcs/mono-runtime missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The assembly's simple name must be the one our BinaryLibrary record names.
mcs -nologo -out:"$work/Fistlane.exe" tests/store/mono/Fistlane.cs

fail=0
check() {  # name, expected file, actual file
  if ! cmp -s "$2" "$3"; then
    echo "20-store-mono: $1 differs:" >&2
    diff "$2" "$3" | head -c 2000 >&2 || true
    fail=1
  else
    echo "20-store-mono: $1 ok"
  fi
}

cases=(
  "11 1x1"
  "12 3x2 1x7 16x16 5x1"
  "13 640x480 1x1024 2x2"
  "14 1024x1024 1024x1024"
)
for c in "${cases[@]}"; do
  read -r seed sizes <<<"$c"
  ours="$work/ours-$seed.dat" theirs="$work/mono-$seed.dat"
  # shellcheck disable=SC2086
  "$tool" make "$ours" --seed "$seed" $sizes
  "$tool" info "$ours" >"$work/ours-$seed.json"
  mono "$work/Fistlane.exe" read "$ours" >"$work/ours-in-mono-$seed.json"
  check "seed $seed: our file read by Mono" "$work/ours-$seed.json" "$work/ours-in-mono-$seed.json"

  # shellcheck disable=SC2086
  mono "$work/Fistlane.exe" write "$theirs" "$seed" $sizes 2>"$work/capacity-$seed.txt"
  awk '$1 == "capacity" { exit !($2 > $4) }' "$work/capacity-$seed.txt" || { echo "20-store-mono: no spare capacity: $(cat "$work/capacity-$seed.txt")" >&2; fail=1; }
  "$tool" info "$theirs" >"$work/mono-$seed.json"
  check "seed $seed: Mono's file read by us" "$work/ours-$seed.json" "$work/mono-$seed.json"

  # Our rewrite of Mono's file (one photo fewer) goes back to Mono intact.
  "$tool" remove "$theirs" 0
  "$tool" info "$theirs" >"$work/removed-$seed.json"
  mono "$work/Fistlane.exe" read "$theirs" >"$work/removed-in-mono-$seed.json"
  check "seed $seed: our rewrite of Mono's file read by Mono" "$work/removed-$seed.json" "$work/removed-in-mono-$seed.json"
done

# The empty set both ways.
mono "$work/Fistlane.exe" write "$work/mono-empty.dat" 1 2>/dev/null
echo '{"count": 0, "photos": []}' >"$work/empty.json"
"$tool" info "$work/mono-empty.dat" >"$work/mono-empty.json"
check "empty set from Mono" "$work/empty.json" "$work/mono-empty.json"
"$tool" make "$work/ours-empty.dat" --seed 1 1x1
"$tool" remove "$work/ours-empty.dat" 0
mono "$work/Fistlane.exe" read "$work/ours-empty.dat" >"$work/ours-empty-in-mono.json"
check "empty set read by Mono" "$work/empty.json" "$work/ours-empty-in-mono.json"

exit $fail
