#!/usr/bin/env bash
# Builds in Release and prints the figures the README quotes. Whole
# processes are timed in turn with their floors (a Qt Core program that
# starts and ends, `cat` of the input, the empty window), medians first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh" Release)
bin="$dir/bin"
runs=${RUNS:-30}

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# A runtime folder of its own, so that Qt has nothing to say about it.
export XDG_RUNTIME_DIR="$data/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$bin/orventa_make_log" "$data/log.kss" 10000 --simulated
"$bin/orventa_make_log" "$data/export.csv" 10000 --simulated --satnogs

echo "== orventa-decode, end to end, CSV to /dev/null ($(stat -c %s "$data/log.kss") byte KISS log," \
  "$(stat -c %s "$data/export.csv") byte SatNOGS export, 10,000 frames each)"
"$bin/orventa_paired_timing" "$runs" \
  "Qt Core program, start and end=$bin/orventa_qt_floor" \
  "cat of the KISS log=cat $data/log.kss" \
  "orventa-decode, KISS log=$bin/orventa-decode $data/log.kss" \
  "orventa-decode, SatNOGS export=$bin/orventa-decode $data/export.csv"

echo
echo "== orventa-decode, peak memory on 20 MB of nothing but FEND bytes" \
  "(goal: under 3 x the file plus the store)"
head -c 20000000 /dev/zero | tr '\0' '\300' > "$data/fends.kss"
/usr/bin/time -f "peak RSS %M KB" "$bin/orventa-decode" "$data/fends.kss" >/dev/null

echo
echo "== a 50 MB SatNOGS export with bare LF line ends (100,000 lines): time and peak memory"
"$bin/orventa_make_log" "$data/crlf.csv" 100000 --simulated --satnogs
tr -d '\r' < "$data/crlf.csv" > "$data/lf.csv"
rm "$data/crlf.csv"
/usr/bin/time -f "orventa-decode: %e s, peak RSS %M KB" "$bin/orventa-decode" "$data/lf.csv" \
  >/dev/null 2>"$data/time.txt" || true
tail -1 "$data/time.txt"

echo
echo "== the window (offscreen): start until painted, empty and with the 10,000-frame log"
QT_QPA_PLATFORM=offscreen "$bin/orventa_paired_timing" "$runs" \
  "empty window, painted=$bin/orventa_window_start" \
  "window with the log, painted=$bin/orventa_window_start $data/log.kss"
for _ in 1 2 3 4 5; do
  QT_QPA_PLATFORM=offscreen "$bin/orventa_window_start" --click "$data/log.kss" 2>&1 |
    grep 'first click'
done

echo
echo "== in process"
"$bin/orventa_bench" --benchmark_min_time=0.5
"$bin/orventa_live_bench" --benchmark_min_time=0.5
QT_QPA_PLATFORM=offscreen "$bin/orventa_chart_bench" --benchmark_min_time=0.5
QT_QPA_PLATFORM=offscreen "$bin/orventa_window_bench" --benchmark_min_time=0.5
