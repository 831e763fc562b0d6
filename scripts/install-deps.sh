#!/usr/bin/env bash
# Installs the Debian packages that are missing. Quiet when everything is
# present; names what failed otherwise.
#   scripts/install-deps.sh run    what building and running the programs needs
#   scripts/install-deps.sh        that and what the tests, the benchmarks, the
#                                  sanitizers, the fuzzers and the Debian package
#                                  (dpkg-buildpackage, debhelper, lintian) need
set -u

# Building and running the programs.
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libqcustomplot-dev libqt6sql6-sqlite libqt6sql6-psql
  libfmt-dev libssl-dev tzdata fonts-liberation2 help2man
)
if [[ "${1:-all}" != run ]]; then
  # The tests (a PostgreSQL server of their own), benchmarks, sanitizers and
  # fuzzers, the manual pages' checks and the package's (bash completion among them).
  packages+=(
    postgresql libgtest-dev libgmock-dev libbenchmark-dev time
    clang libclang-rt-14-dev
    man-db dpkg-dev debhelper lintian desktop-file-utils appstream shared-mime-info bash-completion
  )
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "error: packages missing (${missing[*]}) and neither root nor sudo is available" >&2
  exit 1
fi
echo "Installing missing packages: ${missing[*]}" >&2

log=$(mktemp)
if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$log" 2>&1; then
  cat "$log" >&2
  echo "error: 'apt-get update' failed" >&2
  exit 1
fi
if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  echo "error: installing ${missing[*]} failed" >&2
  exit 1
fi
rm -f "$log"
