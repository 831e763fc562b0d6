#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and uses the programs from
# there, as a user of the package would:
#   installed_layout_test.sh BUILD PREFIX BINDIR LIBEXECDIR SYSCONFDIR DOCDIR MANDIR VALIDATE
# (the folders as full paths, as configured; VALIDATE is packaging/validate.sh).
set -u
build=$1 prefix=$2 bindir=$3 libexecdir=$4 sysconfdir=$5 docdir=$6 mandir=$7 validate=$8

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
            "$sysconfdir/xdg/orventa-telemetry/conf.ini" \
            "$docdir/examples/orventa-sample.kss" "$docdir/examples/orventa-sample-satnogs.csv" \
            "$docdir/copyright" "$docdir/changelog.gz" \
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

# The archive's helper, from the installed tree: the sample log archived,
# then its day printed back.
archived=$("$root$bindir/orventa-decode" --archive --db "$root/archive.sqlite" \
             "$root$docdir/examples/orventa-sample.kss" 2>&1 >/dev/null)
[[ "$archived" == *"frames read, "*" new"* ]] || fail "orventa-decode --archive said: $archived"
ranged=$("$root$bindir/orventa-decode" --db "$root/archive.sqlite" --from 2000-01-01 \
           --to 2100-01-01) || fail "orventa-decode --from/--to of the installed archive failed"
[[ $(printf '%s\n' "$ranged" | wc -l) -eq $((rows + 1)) ]] ||
  fail "the archived sample log gave other rows than the log"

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
          XDG_CONFIG_DIRS="$root$sysconfdir/xdg" XDG_DATA_HOME="$home/.local/share" \
          "$root$bindir/orventa-telemetry" --paths) || fail "orventa-telemetry --paths failed"
grep -q -x -F "conf.ini: $root$sysconfdir/xdg/orventa-telemetry/conf.ini" <<<"$paths" ||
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
          XDG_CONFIG_DIRS="$root$sysconfdir/xdg" "$root$bindir/orventa-telemetry" --paths)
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

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) of the installed tree failed" >&2
  exit 1
fi
echo "the installed tree works"
