#!/usr/bin/env bash
# Installs what is missing, builds the programs in Release and starts the
# window. Arguments are passed on: files to import at start; without any,
# the sample log of examples/.
set -u
root=$(cd "$(dirname "$0")" && pwd)
# Only what building and running needs; ./test.sh installs the rest.
"$root/scripts/install-deps.sh" run || exit 1
echo "Building orventa-telemetry, orventa-decode and nconvert in build/Release ..." >&2
dir=$(ORVENTA_CMAKE_ARGS="-DORVENTA_BUILD_TESTS=OFF -DORVENTA_BUILD_BENCH=OFF" \
      "$root/scripts/build.sh" Release orventa-telemetry orventa-decode nconvert) || exit 1
# Without files, the sample day of examples/, so that a first start shows
# decoded telemetry and a chart (the program itself starts empty).
if [[ $# -eq 0 ]]; then
  set -- "$root/examples/orventa-sample.kss"
fi
echo "Starting $dir/bin/orventa-telemetry $*" >&2
exec "$dir/bin/orventa-telemetry" "$@"
