#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest; makes
# the Debian package and lints it; then the tests again under the
# sanitizers, and the fuzzers (scripts/check-sanitized.sh).
set -u
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh" || exit 1
echo "Building everything, tests included, in build/RelWithDebInfo ..." >&2
dir=$("$root/scripts/build.sh" RelWithDebInfo) || exit 1
cd "$dir" || exit 1
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" 2>&1 | grep -v -E '^ +Start |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed'
[[ ${PIPESTATUS[0]} -eq 0 ]] || exit 1
# The Debian package of this build, checked by lintian.
echo "Making the Debian package of $dir and checking it with lintian ..." >&2
"$root/scripts/build-deb.sh" "$dir" >/dev/null || exit 1
# The same tests under ASan + UBSan, then every fuzzer for a minute.
exec "$root/scripts/check-sanitized.sh"
