#!/usr/bin/env bash
# The soak test (not part of make test or CI): BOTS bots (200) for SECONDS (600) against the
# bundled game server, which resets and closes connections on request, while the swarm's
# resident memory is sampled every 10 s. Fails when memory keeps growing (the last third of
# the samples, after the start, above the first by more than 20 %) or when the run reports an error
# besides the injected disconnects.
#   scripts/soak.sh [BUILD] [SECONDS] [BOTS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SECONDS_TOTAL=${2:-600}
BOTS=${3:-200}
OUT="$BUILD/soak"
rm -rf "$OUT"; mkdir -p "$OUT"

"$BUILD/tools/velmor-game-server" 0 > "$OUT/server.port" 2> "$OUT/server.log" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$OUT/server.port" ] && break; sleep 0.05; done
port=$(head -n1 "$OUT/server.port")

"$BUILD/apps/velmor-player" swarm --bots "$BOTS" tools/soak/soak_bot.lua --timeout $((SECONDS_TOTAL + 60)) \
  --log-level error --no-progress --json -- "$port" "$SECONDS_TOTAL" > "$OUT/summary.json" 2> "$OUT/swarm.err" &
swarm=$!
: > "$OUT/rss.txt"
while kill -0 "$swarm" 2>/dev/null; do
  awk '/VmRSS/ {print $2}' "/proc/$swarm/status" >> "$OUT/rss.txt" 2>/dev/null || true
  sleep 10
done
status=0
wait "$swarm" || status=$?

echo "soak: resident memory samples (kB): $(tr '\n' ' ' < "$OUT/rss.txt")"
/usr/bin/python3 - "$OUT/rss.txt" <<'PY'
import sys
s = [int(x) for x in open(sys.argv[1]) if x.strip()]
s = s[max(2, len(s) // 5):]  # the bots start during the first samples
if len(s) < 4:
    sys.exit("soak: too few memory samples")
half = len(s) // 2
first, last = sum(s[:half]) / half, sum(s[-half:]) / half
print(f"soak: first half {first:.0f} kB, second half {last:.0f} kB")
if last > first * 1.2:
    sys.exit("soak: memory kept growing")
PY
if grep -v -E "Connection reset|End of file|closed|limit reached" "$OUT/swarm.err" | grep -q -E "Error|Exception"; then
  echo "soak: errors besides the injected disconnects (see $OUT/swarm.err)" >&2
  exit 1
fi
/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print("soak: summary", {k: d[k] for k in d if not isinstance(d[k], (list, dict))})' "$OUT/summary.json" || true
if [ "$status" -ne 0 ]; then echo "soak: the swarm failed (exit $status, see $OUT/summary.json)" >&2; exit 1; fi
echo "soak: passed"
