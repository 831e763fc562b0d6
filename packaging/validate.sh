#!/usr/bin/env bash
# Checks the desktop integration files of an installed tree:
#   packaging/validate.sh DIR
# where DIR is the installation prefix, e.g. /tmp/root/usr after
# "cmake --install BUILD --prefix /tmp/root/usr".
#
# - every DIR/share/applications/*.desktop passes desktop-file-validate, its
#   Icon= is installed under DIR/share/icons/hicolor and every type of its
#   MimeType= is declared by a file of DIR/share/mime/packages with a glob;
# - every DIR/share/metainfo/*.xml passes "appstreamcli validate --no-net",
#   and "appstreamcli validate-tree" finds the desktop file it launches.
#
# Needs desktop-file-validate (Debian package desktop-file-utils), appstreamcli
# (appstream) and update-mime-database (shared-mime-info). Exits 0 when all is
# well, 1 when a check fails, 2 when a tool or the tree is missing.
set -u
shopt -s nullglob

if [[ $# -ne 1 ]]; then
  echo "usage: $0 DIR   (DIR: the installation prefix, holding share/applications and share/metainfo)" >&2
  exit 2
fi
dir=${1%/}

missing=()
command -v desktop-file-validate >/dev/null 2>&1 || missing+=("desktop-file-validate (package desktop-file-utils)")
command -v appstreamcli >/dev/null 2>&1 || missing+=("appstreamcli (package appstream)")
command -v update-mime-database >/dev/null 2>&1 || missing+=("update-mime-database (package shared-mime-info)")
if [[ ${#missing[@]} -gt 0 ]]; then
  for tool in "${missing[@]}"; do
    echo "error: $tool is not installed" >&2
  done
  exit 2
fi
if [[ ! -d "$dir/share" ]]; then
  echo "error: $dir/share does not exist; DIR must be the installation prefix" >&2
  exit 2
fi

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# The value of KEY= in the [Desktop Entry] group of a desktop file.
desktop_value() {
  awk -v key="$2" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$1"
}

# The MIME database of the tree's own packages, built in a scratch folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/mime/packages"
mime_files=("$dir"/share/mime/packages/*.xml)
if [[ ${#mime_files[@]} -gt 0 ]]; then
  cp "${mime_files[@]}" "$scratch/mime/packages/"
  # It exits 0 also on a file it cannot parse, so anything it says is a fault
  # (with the scratch folder in its search path it says nothing otherwise).
  if ! XDG_DATA_HOME="$scratch" update-mime-database "$scratch/mime" >"$scratch/mime.log" 2>&1 ||
    [[ -s "$scratch/mime.log" ]]; then
    sed "s|$scratch/mime/packages|$dir/share/mime/packages|g" "$scratch/mime.log" >&2
    fail "update-mime-database on $dir/share/mime/packages"
  fi
fi

desktops=("$dir"/share/applications/*.desktop)
if [[ ${#desktops[@]} -eq 0 ]]; then
  fail "no desktop file in $dir/share/applications"
fi
for desktop in "${desktops[@]}"; do
  if desktop-file-validate "$desktop"; then
    echo "ok: desktop-file-validate $desktop"
  else
    fail "desktop-file-validate $desktop"
  fi

  icon=$(desktop_value "$desktop" Icon)
  if [[ -z "$icon" ]]; then
    fail "$desktop has no Icon="
  elif [[ "$icon" != /* ]]; then
    icons=("$dir"/share/icons/hicolor/*/apps/"$icon".svg "$dir"/share/icons/hicolor/*/apps/"$icon".png)
    if [[ ${#icons[@]} -eq 0 ]]; then
      fail "the icon $icon of $desktop is not installed under $dir/share/icons/hicolor/*/apps"
    else
      echo "ok: icon $icon: ${icons[*]#"$dir"/}"
    fi
  fi

  mimetypes=$(desktop_value "$desktop" MimeType)
  IFS=';' read -r -a types <<<"$mimetypes"
  for type in "${types[@]}"; do
    [[ -z "$type" ]] && continue
    # globs2 lines read "weight:type:pattern" (and ":flags" after it).
    globs=$(awk -F: -v type="$type" '$2 == type { printf "%s ", $3 }' "$scratch/mime/globs2" 2>/dev/null)
    if [[ -n "$globs" ]]; then
      echo "ok: MIME type $type: $globs"
    else
      fail "$desktop names the MIME type $type, which no file of $dir/share/mime/packages declares with a glob"
    fi
  done
done

metainfos=("$dir"/share/metainfo/*.xml)
if [[ ${#metainfos[@]} -eq 0 ]]; then
  fail "no AppStream metainfo file in $dir/share/metainfo"
fi
for metainfo in "${metainfos[@]}"; do
  if appstreamcli validate --no-net "$metainfo"; then
    echo "ok: appstreamcli validate $metainfo"
  else
    fail "appstreamcli validate --no-net $metainfo"
  fi
done
# Across the files: the desktop file each component launches is installed.
if [[ ${#metainfos[@]} -gt 0 ]]; then
  if appstreamcli validate-tree --no-net "$dir"; then
    echo "ok: appstreamcli validate-tree $dir"
  else
    fail "appstreamcli validate-tree --no-net $dir"
  fi
fi

if [[ $failed -ne 0 ]]; then
  echo "Desktop integration files in $dir: check FAILED (see FAIL lines above)" >&2
  exit 1
fi
echo "Desktop integration files in $dir: all checks passed"
