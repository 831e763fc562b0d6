#!/usr/bin/env bash
# Configures and builds the project into build/<type>. Usage: scripts/build.sh Release|RelWithDebInfo
set -u
type=${1:-Release}
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/$type"
log="$dir.log"
mkdir -p "$dir"

if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >"$log" 2>&1; then
  cat "$log" >&2
  echo "error: configuring the build failed (see above)" >&2
  exit 1
fi
if ! cmake --build "$dir" -j "$(nproc)" >>"$log" 2>&1; then
  grep -E 'error|Error' -A3 "$log" | head -60 >&2
  echo "error: the build failed; full log in $log" >&2
  exit 1
fi
echo "$dir"
