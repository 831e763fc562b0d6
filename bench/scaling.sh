#!/usr/bin/env bash
# The cost per stored frame and the fixed start of orventa-decode and of the
# window, from simulated logs of 10 to 100,000 frames (the store keeps
# 10,000; frames beyond are read and counted, not stored). Every size is
# timed in turn with the others; the least-squares line through the medians
# of 10 to 10,000 frames gives the cost per stored frame and the start.
#   bench/scaling.sh BIN_DIR DATA_DIR RUNS
set -eu
bin=$1
data=$2
runs=$3
sizes=(10 100 1000 10000 100000)
decode=()
window=()
for n in "${sizes[@]}"; do
  "$bin/orventa_make_log" "$data/scale-$n.kss" "$n" --simulated
  decode+=("decode $n=$bin/orventa-decode $data/scale-$n.kss")
  window+=("window $n=$bin/orventa_window_start --no-archive $data/scale-$n.kss")
done
# The largest log fills the store: what orventa-decode says of it goes to a
# file, shown when a run fails.
"$bin/orventa_paired_timing" "$runs" "Qt Core program=$bin/orventa_qt_floor" "${decode[@]}" \
  2>"$data/scale.err" | tee "$data/scale-decode.txt" || { tail -5 "$data/scale.err"; exit 1; }
QT_QPA_PLATFORM=offscreen "$bin/orventa_paired_timing" "$runs" \
  "empty window=$bin/orventa_window_start" "${window[@]}" | tee "$data/scale-window.txt"
echo
echo "frames | orventa-decode ms | window ms (painted, no archive)"
for n in "${sizes[@]}"; do
  d=$(awk -v n="$n" '$1 == "decode" && $2 == n {print $3}' "$data/scale-decode.txt")
  w=$(awk -v n="$n" '$1 == "window" && $2 == n {print $3}' "$data/scale-window.txt")
  echo "$n | $d | $w"
done
# A least-squares line through the medians of the sizes the store keeps.
for what in decode window; do
  awk -v what="$what" '$1 == what && $2 <= 10000 {x = $2; y = $3; n++; sx += x; sy += y;
      sxx += x * x; sxy += x * y}
    END {per = (n * sxy - sx * sy) / (n * sxx - sx * sx); start = (sy - per * sx) / n;
         printf "%s: %.2f us per stored frame, fixed start %.1f ms\n", what, per * 1000, start}' \
    "$data/scale-$what.txt"
done
