#!/usr/bin/env bash
# Installs what is missing, builds the programs in Release and starts the
# window. Arguments are passed on: files to import at start.
set -u
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh" || exit 1
echo "Building orventa-telemetry, orventa-decode and nconvert in build/Release ..." >&2
dir=$("$root/scripts/build.sh" Release orventa-telemetry orventa-decode nconvert) || exit 1
echo "Starting $dir/bin/orventa-telemetry $*" >&2
exec "$dir/bin/orventa-telemetry" "$@"
