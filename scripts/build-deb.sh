#!/usr/bin/env bash
# Builds the Debian package orventa-telemetry from the source package of this
# working tree (debian/) with dpkg-buildpackage, checks it with lintian and
# prints the path of the .deb:
#   scripts/build-deb.sh
# Everything is written under build/deb/: a clean copy of the source (the
# tracked files and the new ones git does not ignore, as they are in the
# working tree, committed or not) in build/deb/src, the packages beside it
# (the .deb, its debug symbols, the .buildinfo and .changes), and the logs
# (build/deb/*.log). Nothing is written to the repository's parent folder.
# Install the package with:
#   sudo apt install ./build/deb/orventa-telemetry_<version>_<arch>.deb
# Quiet when all is well; on a failure it names the step that failed and
# shows the end of its log.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/deb"
src="$out/src"

fail() {  # fail STEP [LOG]
  if [[ $# -ge 2 && -s "$2" ]]; then
    echo "----- the last lines of $2 -----" >&2
    tail -n 60 "$2" >&2
    echo "-----" >&2
  fi
  echo "error: scripts/build-deb.sh: $1${2:+ (the whole log: $2)}" >&2
  exit 1
}

"$root/scripts/install-deps.sh" || fail "installing the packages the build needs failed"
mkdir -p "$out" || fail "making $out failed"

# The clean copy of the source; the packages of an earlier run go.
rm -rf "$src" || fail "removing the old source copy $src failed"
rm -f "$out"/orventa-telemetry_* "$out"/orventa-telemetry-dbgsym_* "$out"/*.log
mkdir -p "$src" || fail "making $src failed"
log="$out/copy.log"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # What is in the working tree: tracked files (a deleted one is left out)
  # and new ones that are not ignored, but not what a package build in the
  # repository itself would have left (debian/orventa-telemetry/, obj-*/).
  (set -o pipefail; cd "$root" &&
     git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' file; do
       case "$file" in
         obj-*/* | debian/.debhelper/* | debian/orventa-telemetry/* | debian/tmp/* | \
         debian/files | debian/*.substvars | debian/*debhelper.log | \
         debian/debhelper-build-stamp) continue ;;
       esac
       if [[ -e "$file" || -L "$file" ]]; then printf '%s\0' "$file"; fi
     done | tar --null -T - -cf - | tar -xf - -C "$src") >"$log" 2>&1 ||
    fail "copying the working tree's files to $src failed" "$log"
else
  # An unpacked source without git: all of it but the build folder.
  (cd "$root" && tar --exclude=./build -cf - . | tar -xf - -C "$src") >"$log" 2>&1 ||
    fail "copying the source to $src failed" "$log"
fi
[[ -f "$src/debian/control" ]] || fail "the source copy in $src has no debian/control"

# The binary package, built as Debian's builders do: the build flags from
# dpkg-buildflags, a Release build without tests (debian/rules), on every
# core. dpkg-buildpackage writes the packages into the source's parent,
# build/deb.
log="$out/dpkg-buildpackage.log"
echo "Building the Debian package in $src (log: $log) ..." >&2
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
   dpkg-buildpackage -us -uc -b) >"$log" 2>&1 ||
  fail "dpkg-buildpackage failed" "$log"

shopt -s nullglob
debs=("$out"/orventa-telemetry_*.deb)
changes=("$out"/orventa-telemetry_*.changes)
[[ ${#debs[@]} -eq 1 ]] || fail "dpkg-buildpackage made ${#debs[@]} packages orventa-telemetry_*.deb in $out, not one" "$log"
[[ ${#changes[@]} -eq 1 ]] || fail "dpkg-buildpackage made ${#changes[@]} .changes files in $out, not one" "$log"
deb=${debs[0]}

# lintian on the .changes (the .deb, its debug symbols and the .buildinfo)
# at the default level and the pedantic one: any error, warning or
# pedantic remark that debian/*lintian-overrides does not cover fails.
# (--pedantic shows what the default level shows and the pedantic tags.)
log="$out/lintian.log"
echo "Checking the package with lintian (log: $log) ..." >&2
lintian --pedantic --fail-on error,warning,pedantic "${changes[0]}" >"$log" 2>&1 ||
  fail "lintian found errors, warnings or pedantic remarks in ${changes[0]}" "$log"
# Anything lintian printed but its note on running as root is a finding
# below the failing levels (or a tag it could not check): shown.
grep -v -E '^(N: |$|running with root privileges is not recommended)' "$log" >&2 || true
echo "$deb"
