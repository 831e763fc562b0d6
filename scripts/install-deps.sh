#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Quiet when everything is present; names what failed otherwise.
set -u

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-svg-dev libqcustomplot-dev libqt6sql6-sqlite libqt6sql6-psql postgresql
  libgtest-dev libgmock-dev libbenchmark-dev libfmt-dev
  tzdata fonts-liberation2 time
  clang libclang-rt-14-dev
  help2man man-db dpkg-dev lintian desktop-file-utils appstream shared-mime-info
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "error: packages missing (${missing[*]}) and neither root nor sudo is available" >&2
  exit 1
fi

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
