#!/usr/bin/env bash
# Debian's own sources of the picture libraries (zlib, libpng, libjpeg-turbo), unpacked with Debian's
# patches into build-deps/src/: the web build's replayer compiles them to WebAssembly, so that it
# decodes gallery files with the very code the desktop links. Fetched through apt with a source list
# of its own (the system's lists stay as they are); does nothing when they are there.
#   scripts/lib/debian-sources.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=build-deps
want=(zlib libpng1.6 libjpeg-turbo)
dirs=(zlib libpng libjpeg-turbo)
have=1
for d in "${dirs[@]}"; do [ -f "$root/src/$d/.unpacked" ] || have=0; done
[ "$have" = 1 ] && exit 0

apt="$root/apt"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$root/src" "$root/download"
# The same suite as the system's packages, so that the sources match the desktop's libraries.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
echo "deb-src http://deb.debian.org/debian $suite main" >"$apt/sources.list"
opts=(-o "Dir::Etc::SourceList=$PWD/$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
      -o "Dir::State::Lists=$PWD/$apt/lists" -o "Dir::Cache=$PWD/$apt/cache" -o APT::Sandbox::User=root -qq)
apt-get "${opts[@]}" update
for i in "${!want[@]}"; do
  d=${dirs[$i]}
  [ -f "$root/src/$d/.unpacked" ] && continue
  (cd "$root/download" && apt-get "${opts[@]}" source --download-only "${want[$i]}")
  dsc=$(ls "$root/download/${want[$i]}"_*.dsc | sort -V | tail -1)
  rm -rf "$root/src/$d"
  dpkg-source --no-check -x "$dsc" "$root/src/$d" >/dev/null
  touch "$root/src/$d/.unpacked"
  echo "debian-sources: $(basename "$dsc" .dsc) in $root/src/$d"
done
