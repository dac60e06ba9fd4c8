#!/usr/bin/env bash
# Runs every benchmark program of the build, one after another, then prints one table of the
# goals: work, this project, peer or limit, ratio, goal (from the programs' SUMMARY lines).
set -euo pipefail
BUILD=${1:-build}
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" | tee >(grep '^SUMMARY' >>"$summary") | grep -v '^SUMMARY'
done
sleep 0.2 # the tee'd greps finish writing
echo
echo "== goals (ratios from this run)"
{
  printf 'work\tthis project\tpeer or limit\tratio\tgoal\n'
  cut -f2- "$summary"
} | awk -F'\t' '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NR; if (NF > nf) nf = NF }
  END { for (r = 1; r <= n; r++) { line = ""; for (i = 1; i <= nf; i++) line = line sprintf("%-" w[i] + 2 "s", cell[r, i]); print line } }'
