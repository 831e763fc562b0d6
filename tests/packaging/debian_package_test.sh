#!/usr/bin/env bash
# Checks the Debian package that scripts/build-deb.sh made, as it would be
# installed:
#   debian_package_test.sh VERSION DEBDIR
# VERSION is the project's version (PROJECT_VERSION); the package is the one
# ORVENTA_DEB names, else the orventa-telemetry_*.deb in DEBDIR (build/deb).
# Exits 77 (skipped) when there is none: ./test.sh builds it first.
#
# The package is unpacked with dpkg -x into a temporary root; its programs
# run from there (--version, the installed sample log decoded, the window
# finding the installed settings); its fields, conffiles, documents, manual
# pages and maintainer scripts are checked, and lintian finds nothing at the
# default level or with --pedantic.
set -u
version=$1 debdir=$2

deb=${ORVENTA_DEB:-}
if [[ -z "$deb" ]]; then
  shopt -s nullglob
  debs=("$debdir"/orventa-telemetry_*.deb)
  shopt -u nullglob
  if [[ ${#debs[@]} -eq 0 ]]; then
    echo "SKIP: no package orventa-telemetry_*.deb in $debdir: scripts/build-deb.sh makes it (./test.sh runs it before the tests)"
    exit 77
  fi
  deb=$(ls -t "${debs[@]}" | head -n 1)
fi
[[ -f "$deb" ]] || { echo "FAIL: no package $deb" >&2; exit 1; }
echo "checking $deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The fields: the version of the source, the run-time needs shlibdeps
# cannot see, the recommended font and the suggested PostgreSQL driver.
field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package)" == orventa-telemetry ]] || fail "Package: $(field Package)"
[[ "$(field Version)" =~ ^${version//./\\.}(\.[0-9]+)*-[0-9]+$ ]] ||
  fail "Version: $(field Version) is not $version-N (debian/changelog and PROJECT_VERSION disagree)"
[[ "$(field Section)" == hamradio ]] || fail "Section: $(field Section)"
depends=$(field Depends)
for need in libqt6sql6-sqlite libqt6core6 libqt6widgets6 libqcustomplot adduser; do
  [[ "$depends" == *"$need"* ]] || fail "Depends lacks $need: $depends"
done
[[ "$(field Recommends)" == *fonts-liberation2* ]] || fail "Recommends: $(field Recommends)"
[[ "$(field Suggests)" == *libqt6sql6-psql* ]] || fail "Suggests: $(field Suggests)"
description=$(field Description)
for words in SiDS SatNOGS SQLite PostgreSQL Grafana; do
  [[ "$description" == *"$words"* ]] || fail "the description does not mention $words"
done

# Unpacked as dpkg would install it.
dpkg-deb --extract "$deb" "$root/tree" || { echo "FAIL: dpkg -x $deb" >&2; exit 1; }
dpkg-deb --control "$deb" "$root/control" || { echo "FAIL: dpkg-deb --control $deb" >&2; exit 1; }
tree="$root/tree"
doc="$tree/usr/share/doc/orventa-telemetry"

for file in /usr/bin/orventa-telemetry /usr/bin/orventa-decode \
            /usr/libexec/orventa-telemetry/nconvert \
            /usr/libexec/orventa-telemetry/orventa-decode-live \
            /usr/libexec/orventa-telemetry/orventa-decode-archive \
            /etc/xdg/orventa-telemetry/conf.ini /etc/xdg/orventa-telemetry/limits.ini \
            /usr/share/applications/io.github.orventa.Telemetry.desktop \
            /usr/share/metainfo/io.github.orventa.Telemetry.metainfo.xml \
            /usr/share/man/man1/orventa-decode.1.gz /usr/share/man/man1/orventa-telemetry.1.gz \
            /usr/share/doc/orventa-telemetry/copyright \
            /usr/share/doc/orventa-telemetry/changelog.Debian.gz \
            /usr/share/doc/orventa-telemetry/examples/orventa-sample.kss \
            /usr/share/doc/orventa-telemetry/examples/orventa-sample-satnogs.csv; do
  [[ -f "$tree$file" ]] || fail "$file is not in the package"
done
# The README and the example conf.ini, compressed or not (dh_compress
# compresses the larger documents).
for file in README.md examples/conf.ini; do
  [[ -f "$doc/$file" || -f "$doc/$file.gz" ]] || fail "/usr/share/doc/orventa-telemetry/$file is not in the package"
done
# The licence: the machine-readable copyright, the GPL-3+ for all.
copyright="$doc/copyright"
if [[ -f "$copyright" ]]; then
  head -n 1 "$copyright" | grep -q -x -F \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
  grep -q -x 'License: GPL-3+' "$copyright" || fail "copyright does not say GPL-3+"
fi
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
  "$tree/usr/share/metainfo/io.github.orventa.Telemetry.metainfo.xml" ||
  fail "the AppStream metadata does not say GPL-3.0-or-later"
zcat "$doc/changelog.Debian.gz" 2>/dev/null | head -n 1 | grep -q "^orventa-telemetry ($(field Version))" ||
  fail "changelog.Debian.gz does not begin with this version"
# Nothing in /usr/local, no settings outside /etc, no build paths.
[[ ! -e "$tree/usr/local" ]] || fail "the package has files in /usr/local"
[[ ! -e "$tree/usr/etc" ]] || fail "the package has settings in /usr/etc"

# The settings are conffiles: dpkg keeps an administrator's edits.
for file in /etc/xdg/orventa-telemetry/conf.ini /etc/xdg/orventa-telemetry/limits.ini; do
  grep -q -x -F "$file" "$root/control/conffiles" 2>/dev/null || fail "$file is not a conffile"
done

# The programs from the unpacked tree.
bin="$tree/usr/bin"
for program in orventa-decode orventa-telemetry; do
  first=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$program" --version | head -n 1)
  [[ "$first" == "$program $version" ]] || fail "$program --version said '$first', not '$program $version'"
done
csv=$("$bin/orventa-decode" "$doc/examples/orventa-sample.kss") ||
  fail "orventa-decode of the installed sample log failed"
rows=$(($(printf '%s\n' "$csv" | wc -l) - 1))
[[ $rows -ge 100 ]] || fail "the installed sample log gave $rows CSV rows"
# Each row: the record number, the reception time and the 101 channels.
columns=$(printf '%s\n' "$csv" | sed -n 2p | awk -F, '{ print NF }')
[[ $columns -eq 103 ]] || fail "a CSV row of the installed sample log has $columns columns"
satnogs=$("$bin/orventa-decode" "$doc/examples/orventa-sample-satnogs.csv") ||
  fail "orventa-decode of the installed sample export failed"
[[ $(printf '%s\n' "$satnogs" | wc -l) -eq $((rows + 1)) ]] ||
  fail "the installed sample export gave other rows than the log"
# The window reads the package's conf.ini (the system's XDG folder) and
# finds the packaged image converter.
home="$root/home"
mkdir -p "$home"
paths=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
          XDG_CONFIG_DIRS="$tree/etc/xdg" XDG_DATA_HOME="$home/.local/share" \
          "$bin/orventa-telemetry" --paths) || fail "orventa-telemetry --paths failed"
grep -q -x -F "conf.ini: $tree/etc/xdg/orventa-telemetry/conf.ini" <<<"$paths" ||
  fail "the packaged window does not read the packaged conf.ini: $paths"
grep -q -x -F "image converter: $tree/usr/libexec/orventa-telemetry/nconvert" <<<"$paths" ||
  fail "the packaged window does not find the packaged nconvert: $paths"
# Built for /etc: the programs name /etc/xdg/orventa-telemetry/conf.ini as
# the system's settings (a Qt string literal: UTF-16), and no other folder
# (the unpacked tree's etc/ is not theirs: without the XDG folder they find
# none).
for program in orventa-telemetry orventa-decode; do
  strings -e l "$bin/$program" | grep -q -x -F /etc/xdg/orventa-telemetry/conf.ini ||
    fail "$program does not look for /etc/xdg/orventa-telemetry/conf.ini"
done
paths=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
          XDG_CONFIG_DIRS="$root/no-such-folder" "$bin/orventa-telemetry" --paths)
[[ "$(grep '^conf.ini: ' <<<"$paths")" != *"$tree"* ]] ||
  fail "the packaged window reads settings of the unpacked tree, not /etc: $paths"

# The manual pages: the examples one per line, no warnings.
here=$(cd "$(dirname "$0")" && pwd)
"$here/man_examples_test.sh" "$bin/orventa-decode" "$tree/usr/share/man/man1/orventa-decode.1.gz" >/dev/null ||
  fail "the packaged manual page of orventa-decode"
warnings=$(MANWIDTH=80 man --warnings -l "$tree/usr/share/man/man1/orventa-telemetry.1.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "the packaged manual page of orventa-telemetry shows with warnings: $warnings"

# The station service's user is made on installation; its system unit, when
# the package has one, sits where Debian 12's systemd looks and is neither
# enabled nor started on installation (an upgrade restarts it only when it
# was running).
postinst="$root/control/postinst"
grep -q -E '^ *adduser --system --group .*orventa-telemetry|^ *orventa-telemetry$' "$postinst" 2>/dev/null ||
  fail "the postinst does not make the system user orventa-telemetry"
[[ ! -e "$tree/usr/lib/systemd/system" ]] ||
  fail "system units in /usr/lib/systemd/system, where Debian 12's dh_installsystemd does not look: $(ls "$tree/usr/lib/systemd/system")"
if [[ -f "$tree/lib/systemd/system/orventa-telemetry.service" ]]; then
  grep -q -E "deb-systemd-helper debian-installed '?orventa-telemetry.service" "$postinst" ||
    fail "the postinst does not handle orventa-telemetry.service as dh_installsystemd --no-enable does"
  ! grep -q 'was-enabled defaults to true' "$postinst" ||
    fail "the postinst enables orventa-telemetry.service"
  invokes=$(grep 'deb-systemd-invoke' "$postinst" | grep -v -e try-restart -e '^ *#')
  [[ -z "$invokes" ]] || fail "the postinst starts a unit: $invokes"
  grep -q -E "deb-systemd-invoke try-restart '?orventa-telemetry.service" "$postinst" ||
    fail "the postinst does not restart a running orventa-telemetry.service after an upgrade"
  ! grep -q 'deb-systemd-invoke stop' "$root/control/preinst" "$root/control/prerm" 2>/dev/null ||
    fail "an upgrade stops orventa-telemetry.service for good (preinst or prerm stops it)"
  grep -q -x 'User=orventa-telemetry' "$tree/lib/systemd/system/orventa-telemetry.service" ||
    fail "orventa-telemetry.service does not run as orventa-telemetry"
fi
# Maintainer scripts that dash can read.
for script in "$root/control"/{preinst,postinst,prerm,postrm}; do
  [[ -f "$script" ]] || continue
  sh -n "$script" || fail "$(basename "$script") is not valid sh"
done

# lintian, at the default level and with --pedantic: nothing that the
# package's overrides do not cover.
for level in "" --pedantic; do
  found=$(lintian $level --fail-on error,warning${level:+,pedantic} "$deb" 2>&1) ||
    fail "lintian ${level:-(default level)} on $deb: $found"
done

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) of $deb failed" >&2
  exit 1
fi
echo "the package works: $deb"
