#!/usr/bin/env bash
# A swarm on a real one-node Slurm cluster: starts munge (unless it runs), slurmctld and slurmd
# in a scratch folder, the bundled game server, submits a 4-shard array of a swarm emitted by
# `velmor-player swarm --emit slurm`, waits for it, merges the reports and checks the totals
# against the server's own count. Needs root and Debian's slurm-wlm and munge. Stops every
# daemon it started, also when a step fails.
#   scripts/check-cluster.sh [BUILD_DIR]     (make check-cluster)
set -euo pipefail

BUILD=$(realpath "${1:-build}")
PLAYER="$BUILD/apps/velmor-player"
SERVER="$BUILD/tools/velmor-game-server"
SHARDS=4
BOTS=40
LOGINS=3 # per bot (tests/apps/login-bot.lua): messages sent and received

fail() { echo "check-cluster: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check-cluster: needs root (it starts munge and the Slurm daemons)" >&2; exit 2; }
for p in munged slurmctld slurmd sbatch squeue; do
  command -v "$p" >/dev/null || { echo "check-cluster: $p missing (apt-get install slurm-wlm munge)" >&2; exit 2; }
done
[ -x "$PLAYER" ] && [ -x "$SERVER" ] || { echo "check-cluster: build velmor-player and velmor-game-server first" >&2; exit 2; }

WORK=$(mktemp -d /tmp/velmor-cluster.XXXXXX)
chmod 755 "$WORK"
MUNGE_STARTED=""
SERVER_PID=""
stop_pidfile() { # stops the process whose pid is in $1, and waits for it
  [ -s "$1" ] || return 0
  local pid; pid=$(cat "$1")
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}
cleanup() {
  set +e
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null
  stop_pidfile "$WORK/slurmd.pid"
  stop_pidfile "$WORK/slurmctld.pid"
  [ -n "$MUNGE_STARTED" ] && stop_pidfile /run/munge/munged.pid
  if [ -n "${KEEP_CLUSTER_LOGS:-}" ]; then echo "check-cluster: logs kept in $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# munge: a key and its run folder as Debian's package expects, the daemon as the munge user.
if ! pgrep -u munge -x munged >/dev/null; then
  if [ ! -s /etc/munge/munge.key ]; then
    dd if=/dev/urandom of=/etc/munge/munge.key bs=1024 count=1 status=none
    chown munge:munge /etc/munge/munge.key
    chmod 400 /etc/munge/munge.key
  fi
  mkdir -p /run/munge && chown munge:munge /run/munge && chmod 755 /run/munge
  su -s /bin/sh munge -c /usr/sbin/munged
  MUNGE_STARTED=1
fi

HOST=$(hostname -s)
mkdir -p "$WORK/state" "$WORK/spool"
cat > "$WORK/slurm.conf" <<CONF
ClusterName=velmor-check
SlurmctldHost=$HOST
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
SlurmUser=root
StateSaveLocation=$WORK/state
SlurmdSpoolDir=$WORK/spool
SlurmctldPidFile=$WORK/slurmctld.pid
SlurmdPidFile=$WORK/slurmd.pid
SlurmctldLogFile=$WORK/slurmctld.log
SlurmdLogFile=$WORK/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
NodeName=$HOST CPUs=$SHARDS State=UNKNOWN
PartitionName=check Nodes=$HOST Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$WORK/slurm.conf"
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"
for _ in $(seq 60); do
  sinfo -h -o %t 2>/dev/null | grep -q idle && break
  sleep 0.5
done
sinfo -h -o %t | grep -q idle || fail "the node did not come up: $(sinfo 2>&1; tail -5 "$WORK/slurmd.log")"

# The game server, and the bot: three logins, each a marked request-reply pair.
"$SERVER" 0 --count > "$WORK/server.out" 2> "$WORK/server.err" &
SERVER_PID=$!
for _ in $(seq 50); do [ -s "$WORK/server.out" ] && break; sleep 0.1; done
PORT=$(head -1 "$WORK/server.out")
[ -n "$PORT" ] || fail "the game server printed no port"
# The login bot the swarm tests run too (its logins are three, LOGINS below).
cp "$(dirname "$0")/../tests/apps/login-bot.lua" "$WORK/bot.lua"

# All shards start together, a few seconds after the submission.
cd "$WORK"
START=$(( $(date +%s) + 6 ))
"$PLAYER" --timeout 120 --log-level error swarm --bots $BOTS --threads 1 --no-progress --swarm-id check \
  --start-at "@$START" --emit slurm --shard-count $SHARDS bot.lua -- "$PORT" > swarm.sbatch
JOB=$(sbatch --parsable -c 1 swarm.sbatch)
echo "check-cluster: submitted array job $JOB ($SHARDS shards of $BOTS bots)"
MOST=0
for _ in $(seq 600); do
  LEFT=$(squeue -h -r -j "$JOB" 2>/dev/null | wc -l)
  RUNNING=$(squeue -h -r -t R -j "$JOB" 2>/dev/null | wc -l)
  [ "$RUNNING" -gt "$MOST" ] && MOST=$RUNNING
  [ "$LEFT" -eq 0 ] && break
  sleep 0.2
done
[ "$LEFT" -eq 0 ] || fail "the array did not finish in 120 s"
[ "$MOST" -eq $SHARDS ] || fail "at most $MOST of $SHARDS array tasks ran at once"

# The server's own count, printed when it stops.
kill "$SERVER_PID"; wait "$SERVER_PID" || true; SERVER_PID=""
COUNT=$(grep -o 'received [0-9]*, sent [0-9]*' "$WORK/server.err" | tail -1)
SERVER_IN=$(echo "$COUNT" | awk '{print $2}' | tr -d ,)
SERVER_OUT=$(echo "$COUNT" | awk '{print $4}')
[ -n "$SERVER_IN" ] || fail "the game server printed no count: $(cat "$WORK/server.err")"

ls swarm-*.json >/dev/null 2>&1 || fail "no reports: $(cat "$WORK"/velmor-swarm-*.out)"
"$PLAYER" swarm-report swarm-*.json || fail "swarm-report failed"
"$PLAYER" swarm-report --json swarm-*.json > merged.json
read -r bots passed sent received shards < <(/usr/bin/python3 -c '
import json, sys
j = json.load(open("merged.json"))
print(j["bots"], j["passed"], j["messages"]["sent"], j["messages"]["received"], len(j["shards"]))')
[ "$bots" -eq $BOTS ] && [ "$passed" -eq $BOTS ] && [ "$shards" -eq $SHARDS ] || fail "merged: $bots bots, $passed passed, $shards shards"
[ "$sent" -eq $((BOTS * LOGINS)) ] || fail "the bots sent $sent messages, not $((BOTS * LOGINS))"
[ "$sent" -eq "$SERVER_IN" ] || fail "the bots sent $sent messages, the server received $SERVER_IN"
[ "$received" -eq "$SERVER_OUT" ] || fail "the bots received $received messages, the server sent $SERVER_OUT"
echo "check-cluster: ok: $SHARDS tasks at once, $bots bots counted once, $sent messages each way as the server counted"
