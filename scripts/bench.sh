#!/usr/bin/env bash
# Runs the benchmark programs of the build, then prints one table of every row (work, run,
# figure, goal, met or MISSED, peer or limit, the figures behind it) from the programs'
# SUMMARY lines (bench/Ratio.h), and draws it as a chart of ratios against goals.
#   scripts/bench.sh [BUILD] [NAME...]     NAME: cipher for bench_cipher; default every program
# Writes BUILD/bench/results.txt (the table), results.tsv (its rows) and results.png (the chart).
# Programs whose work spans threads or processes run twice: unpinned, and pinned, with the
# program on one core and the peer process it starts on another (VELMOR_BENCH_PEER_CPU).
set -euo pipefail
BUILD=${1:-build}
shift || true
THREADED=" network_throughput swarm_processes startup "

# Two cores this shell may run on: the program's and the peer's.
cpus=()
for part in $(taskset -cp $$ | sed 's/.*: //; s/,/ /g'); do
  if [[ $part == *-* ]]; then
    for ((c = ${part%-*}; c <= ${part#*-}; c++)); do cpus+=("$c"); done
  else
    cpus+=("$part")
  fi
done
PROGRAM_CPU=${VELMOR_BENCH_PROGRAM_CPU:-${cpus[-1]}}
PEER_CPU=${VELMOR_BENCH_PEER_CPU:-${cpus[-2]:-${cpus[0]}}}

out="$BUILD/bench"
rows="$out/results.tsv"
: >"$rows"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

run() { # name mode command...
  local name=$1 mode=$2
  shift 2
  echo "== $name ($mode)"
  "$@" | tee "$log" | grep -v '^SUMMARY' || echo "!! $name exited with an error"
  grep '^SUMMARY' "$log" | awk -F'\t' -v OFS='\t' -v m="$mode" '{ $1 = m; print }' >>"$rows" || true
}

for b in "$out"/bench_*; do
  [ -x "$b" ] || continue
  name=${b##*/bench_}
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  run "$name" unpinned env -u VELMOR_BENCH_PEER_CPU "$b"
  if [[ $THREADED == *" $name "* ]]; then
    run "$name" "pinned $PROGRAM_CPU/$PEER_CPU" env VELMOR_BENCH_PEER_CPU="$PEER_CPU" taskset -c "$PROGRAM_CPU" "$b"
  fi
done

# The table: columns sized to their widest cell.
{
  echo "== goals (one run: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, pinned runs on cores $PROGRAM_CPU/$PEER_CPU)"
  {
    printf 'work\trun\tfigure\tgoal\tverdict\tpeer or limit\tbehind it\n'
    awk -F'\t' -v OFS='\t' '{ fig = $4 == "-" ? "-" : $4 $5 " " ($6 == "value" ? "" : $6); print $2, $1, fig, $7, $8, $3, $9 }' "$rows"
  } | awk -F'\t' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR; if (NF > nf) nf = NF }
    END { for (r = 1; r <= n; r++) { line = ""; for (i = 1; i <= nf; i++) line = line sprintf("%-" w[i] + 2 "s", cell[r, i]); sub(/ +$/, "", line); print line } }'
  printf '%s rows, %s met, %s MISSED, %s not measured\n' "$(wc -l <"$rows")" "$(grep -c $'\tmet\t' "$rows" || true)" \
    "$(grep -c $'\tMISSED\t' "$rows" || true)" "$(grep -c $'\tNOT MEASURED\t' "$rows" || true)"
} | tee "$out/results.txt"

if [ -x "$out/velmor-bench-chart" ]; then
  LIBGL_ALWAYS_SOFTWARE=1 "$out/velmor-bench-chart" "$rows" "$out/results.png" && echo "chart: $out/results.png"
fi
