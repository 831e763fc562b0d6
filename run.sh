#!/usr/bin/env bash
# Installs what is missing, builds the programs in Release and starts the
# window. Arguments are passed on: files to import at start; without any,
# the sample log of examples/.
set -u
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh" || exit 1
echo "Building orventa-telemetry, orventa-decode and nconvert in build/Release ..." >&2
dir=$("$root/scripts/build.sh" Release orventa-telemetry orventa-decode nconvert) || exit 1
# Without files, the sample day of examples/, so that a first start shows
# decoded telemetry and a chart (the program itself starts empty).
if [[ $# -eq 0 ]]; then
  set -- "$root/examples/orventa-sample.kss"
fi
echo "Starting $dir/bin/orventa-telemetry $*" >&2
exec "$dir/bin/orventa-telemetry" "$@"
