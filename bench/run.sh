#!/usr/bin/env bash
# Builds in Release and prints the benchmark figures quoted in the README:
# the Google Benchmark cases, then orventa-decode on a 10,000-frame log,
# end to end (process start, reading, decoding, CSV), best of 10 runs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh" Release)

"$dir/bin/orventa_bench" --benchmark_min_time=0.5

log=$(mktemp --suffix=.kss)
trap 'rm -f "$log"' EXIT
"$dir/bin/orventa_make_log" "$log" 10000
best=
for _ in $(seq 10); do
  start=$(date +%s%N)
  "$dir/bin/orventa-decode" "$log" >/dev/null
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  [[ -z "$best" || $ms -lt $best ]] && best=$ms
done
echo "orventa-decode, 10,000-frame log ($(stat -c %s "$log") bytes): best of 10 runs ${best} ms"

# Chart redraw of a 10,000-record chart at the window's size, bars and line.
"$dir/bin/orventa_chart_bench" --benchmark_min_time=0.5

# The window: one live beacon with 10,000 records stored, chart redraw
# included, and the import of a 10,000-frame log.
"$dir/bin/orventa_window_bench" --benchmark_min_time=0.5
