#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and uses the programs from
# there, as a user of the package would; then installs it with --prefix into
# another temporary folder, which must hold every file it writes, and uses
# the programs from there too:
#   installed_layout_test.sh BUILD PREFIX BINDIR LIBEXECDIR SETTINGSDIR DOCDIR MANDIR VALIDATE
# (the folders as full paths, as configured; SETTINGSDIR the folder of the
# system's conf.ini, .../xdg/orventa-telemetry; VALIDATE is
# packaging/validate.sh).
set -u
build=$1 prefix=$2 bindir=$3 libexecdir=$4 settingsdir=$5 docdir=$6 mandir=$7 validate=$8
xdgdir=$(dirname "$settingsdir")

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! DESTDIR="$root" cmake --install "$build" >"$root.log" 2>&1; then
  cat "$root.log" >&2
  rm -f "$root.log"
  echo "FAIL: cmake --install into $root" >&2
  exit 1
fi
rm -f "$root.log"

for file in "$bindir/orventa-telemetry" "$bindir/orventa-decode" \
            "$libexecdir/orventa-telemetry/nconvert" \
            "$libexecdir/orventa-telemetry/orventa-decode-live" \
            "$libexecdir/orventa-telemetry/orventa-decode-archive" \
            "$settingsdir/conf.ini" "$settingsdir/limits.ini" \
            "$docdir/examples/orventa-sample.kss" "$docdir/examples/orventa-sample-satnogs.csv" \
            "$docdir/examples/conf.ini" "$docdir/README.md" "$docdir/LICENSE" \
            "$mandir/man1/orventa-decode.1.gz" "$mandir/man1/orventa-telemetry.1.gz"; do
  [[ -f "$root$file" ]] || fail "$file is not installed"
done
# Nothing but the two programs on the PATH; no settings beside them.
extra=$(ls "$root$bindir" | grep -v -x -e orventa-telemetry -e orventa-decode)
[[ -z "$extra" ]] || fail "$bindir holds more than the two programs: $extra"

# Both programs answer --version from the installed tree.
for program in orventa-decode orventa-telemetry; do
  first=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root$bindir/$program" --version | head -n 1)
  [[ "$first" =~ ^$program\ [0-9]+\.[0-9]+(\.[0-9]+)?$ ]] || fail "$program --version said '$first'"
done

# The sample log and export decode into the same rows (apart from the
# reception times, which only the export carries), one per beacon.
kiss=$("$root$bindir/orventa-decode" "$root$docdir/examples/orventa-sample.kss") ||
  fail "orventa-decode of the installed sample log failed"
satnogs=$("$root$bindir/orventa-decode" "$root$docdir/examples/orventa-sample-satnogs.csv") ||
  fail "orventa-decode of the installed sample export failed"
rows=$(($(printf '%s\n' "$kiss" | wc -l) - 1))
[[ $rows -ge 100 ]] || fail "the sample log gave $rows rows"
[[ $(printf '%s\n' "$satnogs" | wc -l) -eq $((rows + 1)) ]] || fail "the sample export gave other rows than the log"

# The archive's helper, from the installed tree: the installed sample is
# never archived; a station's log of the same day is, and its day comes back.
sample=$("$root$bindir/orventa-decode" --archive --db "$root/archive.sqlite" \
           "$root$docdir/examples/orventa-sample.kss" 2>&1 >/dev/null)
[[ "$sample" == *"sample data (simulated beacons), not archived or shared"*"0 frames read, 0 new" ]] ||
  fail "orventa-decode --archive of the sample said: $sample"
day="$(cd "$(dirname "$0")/../data" && pwd)/station-day.kss"
archived=$("$root$bindir/orventa-decode" --archive --db "$root/archive.sqlite" "$day" 2>&1 >/dev/null)
[[ "$archived" == *"frames read, "*" new"* ]] || fail "orventa-decode --archive said: $archived"
ranged=$("$root$bindir/orventa-decode" --db "$root/archive.sqlite" --from 2000-01-01 \
           --to 2100-01-01) || fail "orventa-decode --from/--to of the installed archive failed"
[[ $(printf '%s\n' "$ranged" | wc -l) -eq $((rows + 1)) ]] ||
  fail "the archived log gave other rows than the log"

# Live mode starts its private helper from the installed tree: it tries to
# connect (to a port where nothing listens) and ends when told.
live=$(timeout 20 "$root$bindir/orventa-decode" --live 127.0.0.1:9 --duration 0.5 \
         --log-dir "$root/logs" 2>&1 >/dev/null)
[[ "$live" == *"connecting to 127.0.0.1:9"* ]] || fail "orventa-decode --live said: $live"

# Installed, the programs keep the user's files out of their folders: the
# daily log goes to the user's data folder, screenshots to the pictures.
home="$root/home"
mkdir -p "$home"
live=$(HOME="$home" XDG_DATA_HOME="$home/.local/share" timeout 20 \
         "$root$bindir/orventa-decode" --live 127.0.0.1:9 --duration 0.5 2>&1 >/dev/null)
[[ "$live" == *"logging to $home/.local/share/orventa-telemetry"* ]] ||
  fail "orventa-decode --live without --log-dir logs elsewhere: $live"

# The window finds the installed settings and image converter.
paths=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
          XDG_CONFIG_DIRS="$root$xdgdir" XDG_DATA_HOME="$home/.local/share" \
          "$root$bindir/orventa-telemetry" --paths) || fail "orventa-telemetry --paths failed"
grep -q -x -F "conf.ini: $root$settingsdir/conf.ini" <<<"$paths" ||
  fail "the window does not read the installed conf.ini: $paths"
grep -q -x -F "image converter: $root$libexecdir/orventa-telemetry/nconvert" <<<"$paths" ||
  fail "the window does not find the installed nconvert: $paths"
grep -q -x -F "screenshots: $home/Pictures/" <<<"$paths" ||
  fail "the window's screenshots do not go to the pictures folder: $paths"
grep -q -x -F "daily log: $home/.local/share/orventa-telemetry" <<<"$paths" ||
  fail "the window's daily log does not go to the user's data folder: $paths"
grep -q -x -F "archive: the SQLite file $home/.local/share/orventa-telemetry/archive.sqlite" \
  <<<"$paths" || fail "the window's archive is not in the user's data folder: $paths"
# --paths only reports: it makes no folder.
[[ ! -e "$home/Pictures" ]] || fail "orventa-telemetry --paths made $home/Pictures"
# Without a display the installed window says how to start it, by its name.
nodisplay=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" \
              timeout 20 "$root$bindir/orventa-telemetry" 2>&1)
[[ "$nodisplay" == *"xvfb-run orventa-telemetry"* && "$nodisplay" != *"run.sh"* ]] ||
  fail "the window without a display says: $nodisplay"
# A user's own conf.ini comes before the system's.
mkdir -p "$home/.config/orventa-telemetry"
printf 'TCP_SERVER=mine\r\n' >"$home/.config/orventa-telemetry/conf.ini"
paths=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
          XDG_CONFIG_DIRS="$root$xdgdir" "$root$bindir/orventa-telemetry" --paths)
grep -q -x -F "conf.ini: $home/.config/orventa-telemetry/conf.ini" <<<"$paths" ||
  fail "the user's conf.ini is not read first: $paths"

# The manual pages: a whatis line for "man -k", and no warnings when shown.
for program in orventa-decode orventa-telemetry; do
  page="$root$mandir/man1/$program.1.gz"
  whatis=$(lexgrog "$page" 2>&1)
  [[ "$whatis" == *"\"$program - "* ]] || fail "no whatis line in $page: $whatis"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "$page shows with warnings: $warnings"
done

# The menu entry, icon, MIME type and AppStream metadata.
"$validate" "$root$prefix" >/dev/null || fail "$validate $root$prefix"

# cmake --install --prefix DIR, without DESTDIR: every file it writes is in
# DIR (none in /etc or the configured prefix, which a user may not write and
# whose edited settings must stay as they are).
tree="$root/prefix"
settings_before=$(ls -l --time-style=full-iso "$settingsdir" 2>/dev/null)
if ! env -u DESTDIR cmake --install "$build" --prefix "$tree" >"$root/prefix.log" 2>&1; then
  cat "$root/prefix.log" >&2
  fail "cmake --install $build --prefix $tree"
fi
manifest="$build/install_manifest.txt"
if [[ ! -s "$manifest" ]]; then
  fail "cmake --install --prefix wrote no $manifest"
else
  outside=$(grep -v -F "$tree/" "$manifest")
  [[ -z "$outside" ]] || fail "cmake --install --prefix $tree wrote outside it: $outside"
  [[ $(wc -l <"$manifest") -ge 20 ]] || fail "cmake --install --prefix installed only: $(cat "$manifest")"
fi
[[ "$(ls -l --time-style=full-iso "$settingsdir" 2>/dev/null)" == "$settings_before" ]] ||
  fail "cmake --install --prefix $tree changed $settingsdir"
# The settings under DIR, where the programs installed there find them
# without being told (nothing in the user's or the XDG folders).
for file in conf.ini limits.ini; do
  [[ -f "$tree/etc/xdg/orventa-telemetry/$file" ]] ||
    fail "--prefix $tree did not install $tree/etc/xdg/orventa-telemetry/$file"
done
home="$root/prefix-home"
mkdir -p "$home"
paths=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
          XDG_CONFIG_DIRS="$root/no-such-folder" XDG_DATA_HOME="$home/.local/share" \
          "$tree/bin/orventa-telemetry" --paths) || fail "$tree/bin/orventa-telemetry --paths failed"
grep -q -x -F "conf.ini: $tree/etc/xdg/orventa-telemetry/conf.ini" <<<"$paths" ||
  fail "the window installed with --prefix does not read its conf.ini: $paths"
grep -q -x -F "image converter: $tree/libexec/orventa-telemetry/nconvert" <<<"$paths" ||
  fail "the window installed with --prefix does not find its nconvert: $paths"
decoded=$("$tree/bin/orventa-decode" "$tree/share/doc/orventa-telemetry/examples/orventa-sample.kss") ||
  fail "orventa-decode installed with --prefix failed on the sample log"
[[ $(printf '%s\n' "$decoded" | wc -l) -eq $((rows + 1)) ]] ||
  fail "orventa-decode installed with --prefix gave other rows than the DESTDIR one"

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) of the installed tree failed" >&2
  exit 1
fi
echo "the installed tree works"
