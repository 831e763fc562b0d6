#!/usr/bin/env bash
# Installs what is missing, builds, makes the Debian package from the source
# and lints it (scripts/build-deb.sh), and runs every test through CTest, the
# package's check among them; then the tests again under the sanitizers, and
# the fuzzers (scripts/check-sanitized.sh).
set -u
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh" || exit 1
echo "Building everything, tests included, in build/RelWithDebInfo ..." >&2
dir=$("$root/scripts/build.sh" RelWithDebInfo) || exit 1
# The Debian package, built from a clean copy of the source by
# dpkg-buildpackage and checked by lintian; the CTest test debian_package
# then checks it unpacked.
echo "Making the Debian package from the source (scripts/build-deb.sh) ..." >&2
deb=$("$root/scripts/build-deb.sh") || exit 1
cd "$dir" || exit 1
ORVENTA_DEB="$deb" QT_QPA_PLATFORM=offscreen \
  ctest --output-on-failure -j "$(nproc)" 2>&1 | grep -v -E '^ +Start |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed'
[[ ${PIPESTATUS[0]} -eq 0 ]] || exit 1
# The same tests under ASan + UBSan, then every fuzzer for a minute.
exec "$root/scripts/check-sanitized.sh"
