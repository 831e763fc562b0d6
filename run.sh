#!/usr/bin/env bash
# Installs what is missing, builds in Release and starts the program.
# Until the window exists this is orventa-decode: its usage without
# arguments, or a decode of the files given.
set -u
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh" || exit 1
dir=$("$root/scripts/build.sh" Release) || exit 1
if [[ $# -eq 0 ]]; then
  exec "$dir/bin/orventa-decode" --help
fi
exec "$dir/bin/orventa-decode" "$@"
