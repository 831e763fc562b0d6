#!/usr/bin/env bash
# The manual page shows the examples of --help one per line, as --help does
# (help2man alone would run them together into one paragraph):
#   man_examples_test.sh PROGRAM PAGE
# PROGRAM is the program whose --help has an "Examples:" section, PAGE its
# manual page (gzipped or not). The page is rendered by man at a fixed
# width; each example command must be a line of its own, whole.
set -u
program=$1 page=$2

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

[[ -f "$page" ]] || { echo "FAIL: no manual page $page" >&2; exit 1; }
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help) ||
  { echo "FAIL: $program --help failed" >&2; exit 1; }
# The commands of the help's "Examples:" section: its lines indented by two
# blanks, until the next line that is not indented.
mapfile -t examples < <(awk '
  /^Examples:$/ { examples = 1; next }
  examples && /^[^ ]/ { examples = 0 }
  examples && /^  [^ ]/ { sub(/^ +/, ""); print }' <<<"$help")
[[ ${#examples[@]} -ge 2 ]] || fail "$program --help has ${#examples[@]} examples; expected an \"Examples:\" section"

# The page as a terminal 80 columns wide shows it, plain text; the EXAMPLES
# section's lines without their indentation.
warnings_file=$(mktemp)
rendered=$(MANWIDTH=80 COLUMNS=80 man --warnings -l "$page" 2>"$warnings_file" |
             sed 's/.\x08//g') || fail "man -l $page failed"
warnings=$(cat "$warnings_file")
rm -f "$warnings_file"
[[ -z "$warnings" ]] || fail "$page shows with warnings: $warnings"
mapfile -t lines < <(awk '
  /^EXAMPLES$/ { examples = 1; next }
  examples && /^[^ ]/ { examples = 0 }
  examples { sub(/^ +/, ""); print }' <<<"$rendered")
[[ ${#lines[@]} -gt 0 ]] || fail "$page has no EXAMPLES section"

for example in "${examples[@]}"; do
  found=0
  for line in "${lines[@]}"; do
    [[ "$line" == "$example" ]] && { found=1; break; }
  done
  [[ $found -eq 1 ]] || fail "the example '$example' is not a line of its own in $page"
done

if [[ $failures -gt 0 ]]; then
  echo "The EXAMPLES section of $page as shown:" >&2
  printf '  |%s\n' "${lines[@]}" >&2
  exit 1
fi
echo "the ${#examples[@]} examples of $program --help are one per line in $page"
