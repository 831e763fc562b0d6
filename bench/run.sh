#!/usr/bin/env bash
# Builds in Release and prints the figures the README quotes. Whole
# processes are timed in turn with their floors (a Qt Core program that
# starts and ends, `cat` of the input, the empty window), medians first.
#   bench/run.sh           on the machine as it is
#   bench/run.sh --busy    the same with one core kept busy by a loop of its own
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh" Release)
bin="$dir/bin"
runs=${RUNS:-30}

data=$(mktemp -d)
busy=
trap 'rm -rf "$data"; [[ -z "$busy" ]] || kill "$busy"' EXIT
if [[ "${1:-}" == --busy ]]; then
  # A loop that never waits: on two cores it leaves the programs one.
  bash -c 'while :; do :; done' &
  busy=$!
  echo "== one core kept busy by a loop (pid $busy) for the whole run"
fi
# A runtime folder of its own, so that Qt has nothing to say about it.
export XDG_RUNTIME_DIR="$data/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$bin/orventa_make_log" "$data/log.kss" 10000 --simulated
"$bin/orventa_make_log" "$data/export.csv" 10000 --simulated --satnogs
# The worst case: random beacons, every value changing from frame to frame.
"$bin/orventa_make_log" "$data/random.kss" 10000 --random
"$bin/orventa_make_log" "$data/random.csv" 10000 --random --satnogs

echo "== orventa-decode, end to end, CSV to /dev/null ($(stat -c %s "$data/log.kss") byte KISS log," \
  "$(stat -c %s "$data/export.csv") byte SatNOGS export, 10,000 frames each)"
"$bin/orventa_paired_timing" "$runs" \
  "Qt Core program, start and end=$bin/orventa_qt_floor" \
  "cat of the KISS log=cat $data/log.kss" \
  "orventa-decode, KISS log=$bin/orventa-decode $data/log.kss" \
  "orventa-decode, SatNOGS export=$bin/orventa-decode $data/export.csv" \
  "orventa-decode, random beacons=$bin/orventa-decode $data/random.kss" \
  "the same as a SatNOGS export=$bin/orventa-decode $data/random.csv"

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
# As the program does, the window archives the log it opens: here into an
# archive that already holds it, as when a log is opened again.
export ORVENTA_ARCHIVE_DB="$data/window-archive.sqlite"
"$bin/orventa-decode" --archive "$data/log.kss" --db "$ORVENTA_ARCHIVE_DB" 2>/dev/null
QT_QPA_PLATFORM=offscreen "$bin/orventa_paired_timing" "$runs" \
  "empty window, painted=$bin/orventa_window_start" \
  "window with the log, painted=$bin/orventa_window_start $data/log.kss" \
  "the same without the archive=$bin/orventa_window_start --no-archive $data/log.kss" \
  "window with random beacons=$bin/orventa_window_start $data/random.kss"
for _ in 1 2 3 4 5; do
  QT_QPA_PLATFORM=offscreen "$bin/orventa_window_start" --click "$data/log.kss" 2>&1 |
    grep 'first click'
done
unset ORVENTA_ARCHIVE_DB

echo
echo "== cost per stored frame and fixed start, simulated logs of 10 to 100,000 frames"
"$root/bench/scaling.sh" "$bin" "$data" "$runs"

echo
echo "== in process"
"$bin/orventa_bench" --benchmark_min_time=0.5
"$bin/orventa_live_bench" --benchmark_min_time=0.5
QT_QPA_PLATFORM=offscreen "$bin/orventa_chart_bench" --benchmark_min_time=0.5 \
  --benchmark_filter=-Archive
QT_QPA_PLATFORM=offscreen "$bin/orventa_window_bench" --benchmark_min_time=0.5

echo
echo "== the archive: the 10,000-frame KISS log into a new SQLite file (goal: under 1 s)," \
  "and once more into the full archive (nothing new); then a year of one channel read back"
# Each run of the first archives into a file it has just removed. The
# progress on standard error goes to a file, shown when a run fails.
cat > "$data/archive-new.sh" <<END
rm -f "$data/new.sqlite" "$data/new.sqlite-journal"
exec "$bin/orventa-decode" --archive "$data/log.kss" --db "$data/new.sqlite" 2>>"$data/archive.err"
END
cat > "$data/archive-again.sh" <<END
exec "$bin/orventa-decode" --archive "$data/log.kss" --db "$data/full.sqlite" 2>>"$data/archive.err"
END
cat > "$data/floor.sh" <<END
exec "$bin/orventa_qt_floor"
END
"$bin/orventa-decode" --archive "$data/log.kss" --db "$data/full.sqlite" 2>"$data/archive.err" ||
  { cat "$data/archive.err"; exit 1; }
"$bin/orventa_paired_timing" "$runs" \
  "Qt Core program, start and end=$bin/orventa_qt_floor" \
  "the same through sh=sh $data/floor.sh" \
  "archive the log into a new file=sh $data/archive-new.sh" \
  "archive it into the full archive=sh $data/archive-again.sh" ||
  { tail -20 "$data/archive.err"; exit 1; }
# The 500,000-beacon archive is built once (about half a minute); set
# ORVENTA_BENCH_CACHE to a folder to keep it for later runs.
export ORVENTA_BENCH_CACHE=${ORVENTA_BENCH_CACHE:-$data/cache}
mkdir -p "$ORVENTA_BENCH_CACHE"
"$bin/orventa_archive_bench"
echo
echo "== the chart window on that archive: a year of one channel, and of six, read and painted" \
  "(goal: one channel under 100 ms)"
QT_QPA_PLATFORM=offscreen "$bin/orventa_chart_bench" --benchmark_min_time=0.5 \
  --benchmark_filter=Archive

echo
echo "== the Grafana dashboards (packaging/grafana): every panel's query for a day, three days," \
  "two weeks and the year of 500,000 beacons heard by two stations, on SQLite and on" \
  "PostgreSQL (goal: each under 100 ms)"
# Its archive is built once (about 50 s) into the same cache.
"$bin/orventa_dashboard_bench"
