#!/usr/bin/env bash
# Builds the Debian package orventa-telemetry_<version>_<arch>.deb and checks
# it with lintian; prints the package's path.
#   scripts/build-deb.sh            a Release build in build/Package
#   scripts/build-deb.sh BUILD      the package of an existing, built tree
# Install it with: sudo apt install ./orventa-telemetry_<version>_<arch>.deb
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" || exit 1

if [[ $# -ge 1 ]]; then
  dir=$(cd "$1" && pwd) || exit 1
  # Up to date, the package settings included.
  cmake --build "$dir" >"$dir/package-build.log" 2>&1 ||
    { cat "$dir/package-build.log" >&2; echo "error: the build failed" >&2; exit 1; }
else
  dir="$root/build/Package"
  echo "Building the programs for the package in $dir ..." >&2
  if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DCMAKE_INSTALL_PREFIX=/usr -DORVENTA_BUILD_TESTS=OFF -DORVENTA_BUILD_BENCH=OFF \
         >"$dir.log" 2>&1; then
    cat "$dir.log" >&2
    echo "error: configuring the package build failed" >&2
    exit 1
  fi
  cmake --build "$dir" -j "$(nproc)" >&2 || { echo "error: the build failed" >&2; exit 1; }
fi

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$dir/CMakeCache.txt")
if [[ "$prefix" != /usr ]]; then
  echo "error: $dir is configured for $prefix; a Debian package installs to /usr" >&2
  exit 1
fi

echo "Packing with cpack ..." >&2
if ! (cd "$dir" && cpack -G DEB) >"$dir/cpack.log" 2>&1; then
  cat "$dir/cpack.log" >&2
  echo "error: cpack failed" >&2
  exit 1
fi
deb=$(ls -t "$dir"/orventa-telemetry_*.deb | head -n 1)

echo "Checking $deb with lintian ..." >&2
if ! lintian --fail-on error --suppress-tags "$(tr '\n' ',' <"$root/packaging/debian/lintian-known")" \
       "$deb" >&2; then
  echo "error: lintian found errors in $deb" >&2
  exit 1
fi
echo "$deb"
