#!/usr/bin/env bash
# Builds the tests and the fuzzers with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build/Sanitize, runs every test there, then
# runs every fuzzer of fuzz/ for a bounded time from its seed corpus.
# Any sanitizer report, failed test or fuzzer finding makes it exit non-zero
# with the report shown.
#
# Usage: scripts/check-sanitized.sh [seconds per fuzzer, default 60]
# ORVENTA_FUZZ_SECONDS sets the same; 0 skips the fuzzers.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${ORVENTA_FUZZ_SECONDS:-60}}
dir="$root/build/Sanitize"
log="$dir.log"
mkdir -p "$dir"

# Sanitizer settings for the tests and the fuzzers alike. Every report ends
# the process with a non-zero status (the build adds -fno-sanitize-recover);
# leaks are reported at exit. Qt is not instrumented, but what it allocates
# is still watched for leaks: none is reported, so no suppressions are needed.
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

echo "Building the tests and fuzzers with ASan + UBSan in build/Sanitize ..." >&2
start=$SECONDS
# -O1 and line tables only: the sanitizers' reports keep file and line, and
# the build takes half the time of -O2 -g.
if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DORVENTA_SANITIZE=ON -DORVENTA_FUZZ=ON -DORVENTA_BUILD_BENCH=OFF >"$log" 2>&1; then
  cat "$log" >&2
  echo "error: configuring the sanitized build failed (see above)" >&2
  exit 1
fi
if ! cmake --build "$dir" -j "$(nproc)" >>"$log" 2>&1; then
  grep -E 'error|Error' -A3 "$log" | head -60 >&2
  echo "error: the sanitized build failed; full log in $log" >&2
  exit 1
fi
echo "  built in $((SECONDS - start)) s" >&2

echo "Running the tests under ASan + UBSan ..." >&2
start=$SECONDS
(cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 120 2>&1) |
  grep -v -E '^ +Start |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed'
status=${PIPESTATUS[0]}
echo "  tests took $((SECONDS - start)) s" >&2
[[ $status -eq 0 ]] || { echo "error: tests failed under the sanitizers (see above)" >&2; exit 1; }

[[ $seconds -gt 0 ]] || exit 0

# fuzzer name and its dictionary (empty: none helps).
fuzzers=(
  "kiss_framing_fuzz kiss.dict"
  "kiss_file_fuzz kiss.dict"
  "live_stream_fuzz kiss.dict"
  "satnogs_line_fuzz satnogs.dict"
  "satnogs_file_fuzz satnogs.dict"
  "conf_ini_fuzz conf_ini.dict"
  "beacon_decoder_fuzz"
  "forward_outbox_fuzz"
  "archive_queue_fuzz"
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$dir/fuzz-findings"

# Runs one fuzzer on a copy of its seed corpus, so that the repository is
# never written; what it finds is kept in build/Sanitize/fuzz-findings.
run_fuzzer() {
  local name=$1 dict=${2:-}
  local corpus="$work/$name" out="$work/$name.log"
  mkdir -p "$corpus" "$findings"
  cp "$root/fuzz/corpus/$name/"* "$corpus/"
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096
              -print_final_stats=1 -artifact_prefix="$findings/$name-")
  [[ -n $dict ]] && args+=(-dict="$root/fuzz/$dict")
  (cd "$work" && "$dir/fuzz/$name" "${args[@]}" "$corpus" >"$out" 2>&1)
  local rc=$?
  local runs execs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out")
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out")
  if [[ $rc -ne 0 ]]; then
    echo "error: $name found a fault (exit status $rc); its report:" >&2
    grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse|INITED|RELOAD)' "$out" | tail -80 >&2
    echo "  the input is in $findings/$name-*" >&2
    return 1
  fi
  printf '  %-20s %9s runs in %s s (%s/s), %s inputs in its corpus, no findings\n' \
    "$name" "${runs:-?}" "$seconds" "${execs:-?}" "$(ls "$corpus" | wc -l)" >&2
}

echo "Running ${#fuzzers[@]} fuzzers for $seconds s each, $(nproc) at a time ..." >&2
start=$SECONDS
failed=0
pids=()
for entry in "${fuzzers[@]}"; do
  # shellcheck disable=SC2086
  run_fuzzer $entry &
  pids+=($!)
  if [[ ${#pids[@]} -ge $(nproc) ]]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
echo "  fuzzing took $((SECONDS - start)) s" >&2
[[ $failed -eq 0 ]] || { echo "error: a fuzzer found a fault (see above)" >&2; exit 1; }
