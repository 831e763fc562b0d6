#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program.
# Arguments are passed on: KISS log files to import at start.
set -u
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh" || exit 1
dir=$("$root/scripts/build.sh" Release) || exit 1
exec "$dir/bin/orventa-telemetry" "$@"
