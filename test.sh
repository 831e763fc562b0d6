#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -u
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh" || exit 1
echo "Building everything, tests included, in build/RelWithDebInfo ..." >&2
dir=$("$root/scripts/build.sh" RelWithDebInfo) || exit 1
cd "$dir" || exit 1
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" 2>&1 | grep -v -E '^ +Start |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed'
exit "${PIPESTATUS[0]}"
