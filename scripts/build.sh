#!/usr/bin/env bash
# Configures and builds the project into build/<type> and prints that folder.
# Usage: scripts/build.sh Release|RelWithDebInfo [target...]
# ORVENTA_CMAKE_ARGS may hold further CMake settings (see below).
# With targets, only those are built and the build's progress shows on
# standard error; without, everything is built and the output goes to
# build/<type>.log, shown only when the build fails.
set -u
type=${1:-Release}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/$type"
log="$dir.log"
mkdir -p "$dir"

# Laid out for /usr, where the Debian package installs (cmake --install
# --prefix DIR puts it elsewhere).
# ORVENTA_CMAKE_ARGS: further settings, e.g. -DORVENTA_BUILD_TESTS=OFF; a
# build without them builds everything.
read -r -a extra <<<"${ORVENTA_CMAKE_ARGS:--DORVENTA_BUILD_TESTS=ON -DORVENTA_BUILD_BENCH=ON}"
if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
       -DCMAKE_INSTALL_PREFIX=/usr "${extra[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "error: configuring the build failed (see above)" >&2
  exit 1
fi
if [[ $# -gt 0 ]]; then
  if ! cmake --build "$dir" -j "$(nproc)" --target "$@" >&2; then
    echo "error: the build failed (see above)" >&2
    exit 1
  fi
elif ! cmake --build "$dir" -j "$(nproc)" >>"$log" 2>&1; then
  grep -E 'error|Error' -A3 "$log" | head -60 >&2
  echo "error: the build failed; full log in $log" >&2
  exit 1
fi
echo "$dir"
