#!/usr/bin/env bash
# Bots and downloads through a bad network. Two network namespaces made here, "bots" (10.77.0.1)
# and "servers" (10.77.0.2), each with a tap device on a vde_switch; a wirefilter between the two
# switches delays every packet by 50 ms +- 10 ms each way and loses 2 % of them. The bundled game
# server and web server run in "servers"; a 200-bot swarm and a set of `exec` downloads run in
# "bots", and 8 s in, nftables drops everything on the servers' side for 5 s (a partition).
# Checks: every bot passes or fails with a named time-out, the latency of every key is up by
# the round trip (p50 above 90 ms, against a baseline swarm run beside the servers), each
# download completes whole or fails with a clear error, no process outlives its --timeout, and
# a table of what was seen is printed. Needs root; installs vde2 and nftables itself (install-deps.sh --network-faults). The
# addresses exist only inside the namespaces, which are removed on exit, also when a step fails.
#   scripts/check-network-faults.sh [BUILD_DIR]     (make check-network-faults)
set -euo pipefail

BUILD=$(realpath "${1:-build}")
PLAYER="$BUILD/apps/velmor-player"
GAME_SERVER="$BUILD/tools/velmor-game-server"
WEB_SERVER="$BUILD/tools/velmor-web-server"
BOTS=200
THREADS=4
ECHO_SECONDS=20  # each bot echoes back to back for this long
PATIENCE=15      # a reply missing this long fails the bot ("... reply timed out after 15 s")
SWARM_LIMIT=60   # --timeout of the swarm
DOWNLOADERS=6    # exec processes, each fetching the files one after another
FILES="a.bin:4194304 b.bin:4194304 c.bin:4194304"
DOWNLOAD_LIMIT=90
PARTITION_AT=8
PARTITION_SECONDS=${PARTITION_SECONDS:-5}
GRACE=15         # past its --timeout plus this, a process counts as hung

fail() { echo "check-network-faults: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check-network-faults: needs root (it makes network namespaces)" >&2; exit 2; }
[ -x "$PLAYER" ] && [ -x "$GAME_SERVER" ] && [ -x "$WEB_SERVER" ] ||
  { echo "check-network-faults: build velmor-player, velmor-game-server and velmor-web-server first" >&2; exit 2; }
"$(dirname "$0")/install-deps.sh" --network-faults

ID=$$
NS_BOTS="velmor-bots-$ID"
NS_SERVERS="velmor-servers-$ID"
TAP_BOTS="vnfb$ID"
TAP_SERVERS="vnfs$ID"
BOTS_IP=10.77.0.1
SERVERS_IP=10.77.0.2
WORK=$(mktemp -d /tmp/velmor-netfaults.XXXXXX)
chmod 755 "$WORK"
PIDS=()
cleanup() {
  set +e
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for f in "$WORK"/*.pid; do [ -s "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
  ip netns del "$NS_BOTS" 2>/dev/null
  ip netns del "$NS_SERVERS" 2>/dev/null
  if [ -n "${KEEP_NETFAULTS_LOGS:-}" ]; then echo "check-network-faults: logs kept in $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# The two namespaces, a switch with a tap in each, the filtering wire between the switches.
for side in bots servers; do
  if [ $side = bots ]; then ns=$NS_BOTS tap=$TAP_BOTS ip=$BOTS_IP; else ns=$NS_SERVERS tap=$TAP_SERVERS ip=$SERVERS_IP; fi
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip netns exec "$ns" vde_switch -sock "$WORK/$side.switch" -tap "$tap" -daemon -pidfile "$WORK/$side-switch.pid"
  for _ in $(seq 50); do ip -n "$ns" link show "$tap" >/dev/null 2>&1 && break; sleep 0.1; done
  ip -n "$ns" addr add "$ip/24" dev "$tap"
  ip -n "$ns" link set "$tap" up
done
wirefilter -v "$WORK/bots.switch:$WORK/servers.switch" -d 50+10U -l 2 -M "$WORK/wire.mgmt" \
  --daemon --pidfile "$WORK/wire.pid"
in_servers() { ip netns exec "$NS_SERVERS" "$@"; }
# Runs a command in namespace $2 with a hard stop: `timeout` exits 124 (or 137) when the
# process outlived its --timeout $1 by GRACE seconds, which counts as a hang (downloads the same).
bounded() { local limit=$1 ns=$2; shift 2; timeout -k 5 "$((limit + GRACE))" ip netns exec "$ns" "$@"; }

# The servers, on the servers' side only.
mkdir -p "$WORK/web"
for f in $FILES; do # text of random letters, so that the scripts can take it as a string
  /usr/bin/python3 -c 'import base64, os, sys; n = int(sys.argv[1]); sys.stdout.write(base64.encodebytes(os.urandom(n)).decode()[:n])' \
    "${f#*:}" > "$WORK/web/${f%%:*}"
done
in_servers "$GAME_SERVER" --address "$SERVERS_IP" 0 --count > "$WORK/game.port" 2> "$WORK/game.err" &
PIDS+=($!)
in_servers "$WEB_SERVER" --address "$SERVERS_IP" --root "$WORK/web" > "$WORK/web.port" 2> "$WORK/web.err" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$WORK/game.port" ] && [ -s "$WORK/web.port" ] && break; sleep 0.1; done
GAME_PORT=$(head -1 "$WORK/game.port")
WEB_PORT=$(head -1 "$WORK/web.port")
[ -n "$GAME_PORT" ] && [ -n "$WEB_PORT" ] || fail "the servers printed no port: $(cat "$WORK/game.err" "$WORK/web.err")"

# The bot: logs in, then echoes back to back for ECHO_SECONDS of wall time. A reply that has
# not come after PATIENCE seconds fails the bot with a time-out that names the request.
cat > "$WORK/bot.lua" <<'LUA'
Velmor.AppConst.SocketAddress = arg[1]
Velmor.AppConst.SocketPort = tonumber(arg[2])
local seconds, patience = tonumber(arg[3]), tonumber(arg[4])
local now = Velmor.Util.GetTime
local net = Velmor.LuaHelper.GetNetManager()
local deadline = now() + seconds * 1000
local waiting, since = nil, now()

local function request(key, id, text)
  local b = Velmor.ByteBuffer.New()
  b:WriteShort(id)
  b:WriteString(text)
  Bot.Begin(key)
  waiting, since = key, now()
  net:SendMessage(b)
end

Network = {
  OnSocket = function(id, buffer)
    if id == 101 then request("login", 2, Bot.Tag())
    elseif id == 102 then error("the connection could not be made")
    elseif id == 103 then error("the connection ended")
    elseif (id == 2 and waiting == "login") or (id == 1 and waiting == "echo") then
      Bot.End(waiting)
      waiting = nil
      if now() >= deadline then Engine.Quit(0) else request("echo", 1, "ping") end
    end
  end,
  Unload = function() end,
}
UpdateBeat:Add(function()
  if waiting and now() - since > patience * 1000 then
    local what = waiting == "connect" and "the connection attempt" or waiting .. " reply"
    error(string.format("%s timed out after %d s", what, patience))
  end
end)
waiting, since = "connect", now()
net:SendConnect()
LUA

# A downloader: fetches each NAME:SIZE in turn and prints one line for each.
cat > "$WORK/download.lua" <<'LUA'
local base, files, n, failed = arg[1], {}, 0, false
for i = 2, #arg do files[#files + 1] = arg[i] end
local now = Velmor.Util.GetTime
local function say(...) io.stdout:write(string.format(...) .. "\n") end
local function nextFile()
  n = n + 1
  if n > #files then return Engine.Quit(failed and 1 or 0) end
  local name, size = files[n]:match("^(.-):(%d+)$")
  local started = now()
  HttpDownloader.New():Download(base .. name, Velmor.LuaHelper.GetGameManager(), function(d)
    local ended = now()
    local took, span = (ended - started) / 1000, string.format(" (from %.3f to %.3f)", started / 1000, ended / 1000)
    if d.error then
      failed = true
      say("download %s: failed after %.1f s: %s%s", name, took, d.error, span)
    elseif #d.text ~= tonumber(size) then
      failed = true
      say("download %s: WRONG SIZE %d of %s after %.1f s%s", name, #d.text, size, took, span)
    else
      say("download %s: whole, %d bytes in %.1f s%s", name, #d.text, took, span)
    end
    d:Dispose()
    nextFile()
  end)
end
nextFile()
LUA

# Baseline: the same swarm for 4 s beside the servers (no wire between), for the latency shift.
cd "$WORK"
bounded 30 "$NS_SERVERS" "$PLAYER" --timeout 30 --log-level error swarm --bots $BOTS --threads $THREADS --no-progress --json \
  bot.lua -- "$SERVERS_IP" "$GAME_PORT" 4 $PATIENCE > baseline.json 2> baseline.err ||
  fail "the baseline swarm failed: $(tail -5 baseline.err; head -c 600 baseline.json)"

# TCP's own count of segments sent and sent again on each side (the loss at work), to FILE-SIDE.txt.
tcp_counts() {
  for side in bots servers; do
    local ns=$NS_BOTS; [ $side = servers ] && ns=$NS_SERVERS
    ip netns exec "$ns" awk '/^Tcp:/ { if (!h) { for (i = 1; i <= NF; i++) n[$i] = i; h = 1 } else print $n["OutSegs"], $n["RetransSegs"] }' \
      /proc/net/snmp > "$WORK/tcp-$1-$side.txt"
  done
}

# One process of the run, in the bots' namespace, in the background: after DELAY seconds runs
# the player with --timeout LIMIT and a hard stop GRACE seconds later (`timeout` exits 124, or
# 137: a hang); NAME.end gets its exit code and the time it ended.
#   job NAME DELAY LIMIT PLAYER-ARGS...
job() {
  local name=$1 delay=$2 limit=$3; shift 3
  (
    sleep "$delay"
    s=0
    timeout -k 5 "$((limit + GRACE))" ip netns exec "$NS_BOTS" "$PLAYER" --timeout "$limit" --log-level error "$@" \
      > "$name.out" 2> "$name.err" || s=$?
    echo "$s $(date +%s.%N)" > "$name.end"
  ) &
  JOBS+=($!)
}

# The run through the wire, with the partition in the middle.
tcp_counts before
START=$(date +%s.%N)
JOBS=()
job swarm 0 $SWARM_LIMIT swarm --bots $BOTS --threads $THREADS --ramp 2 --no-progress --json \
  bot.lua -- "$SERVERS_IP" "$GAME_PORT" $ECHO_SECONDS $PATIENCE
for i in $(seq $DOWNLOADERS); do # one starting every 2.5 s, so that some are under way in the partition
  # shellcheck disable=SC2086
  job "download-$i" "$(( (i - 1) * 5 / 2 )).$(( (i - 1) * 5 % 2 * 5 ))" $DOWNLOAD_LIMIT exec download.lua -- \
    "http://$SERVERS_IP:$WEB_PORT/" $FILES
done
sleep $PARTITION_AT
in_servers nft -f - <<NFT
table inet velmor_partition {
  chain in { type filter hook input priority 0; iifname "$TAP_SERVERS" drop; }
  chain out { type filter hook output priority 0; oifname "$TAP_SERVERS" drop; }
}
NFT
PARTITION_START=$(date +%s.%N)
sleep $PARTITION_SECONDS
in_servers nft delete table inet velmor_partition
PARTITION_END=$(date +%s.%N)
for pid in "${JOBS[@]}"; do wait "$pid"; done
tcp_counts after

# What was seen.
status=0
/usr/bin/python3 - "$WORK" "$START" "$PARTITION_START" "$PARTITION_END" "$SWARM_LIMIT" "$DOWNLOAD_LIMIT" \
  "$DOWNLOADERS" "$(echo $FILES | wc -w)" <<'PY' || status=1
import json, os, re, sys
work = sys.argv[1]
start, p0, p1, swarm_limit, download_limit = map(float, sys.argv[2:7])
downloaders, files = int(sys.argv[7]), int(sys.argv[8])
def ended(name): # exit code, seconds after the start
    s, t = open(os.path.join(work, name + ".end")).read().split()
    return int(s), float(t) - start
problems = []
def load(name):
    try:
        return json.load(open(os.path.join(work, name)))
    except Exception as e:
        problems.append(f"{name}: no summary ({e}); stderr: {open(os.path.join(work, name.split('.')[0] + '.err')).read()[-400:]}")
        return None
base, run = load("baseline.json"), load("swarm.out")
print(f"partition: {p0 - start:.1f} s to {p1 - start:.1f} s after the start")
print(f"{'':24}{'baseline':>12}{'through the wire':>20}")
if base and run:
    print(f"{'bots passed':24}{base['passed']:>12}{run['passed']:>20}")
    print(f"{'bots failed':24}{base['failed']:>12}{run['failed']:>20}")
    print(f"{'wall seconds':24}{base['wall_seconds']:>12.1f}{run['wall_seconds']:>20.1f}")
    for key in sorted(run["keys"]):
        b, r = base["keys"].get(key, {}), run["keys"][key]
        for stat in ("count", "p50", "p99", "max"):
            fmt = (lambda v: f"{v}") if stat == "count" else (lambda v: f"{v * 1000:.1f} ms")
            bv = fmt(b[stat]) if stat in b else "-"
            print(f"{key + ' ' + stat:24}{bv:>12}{fmt(r[stat]):>20}")
        if r["p50"] < 0.090:
            problems.append(f"{key}: p50 {r['p50'] * 1000:.1f} ms through a wire of 50 ms each way")
        if key in base["keys"] and r["p50"] - b["p50"] < 0.080:
            problems.append(f"{key}: p50 moved by {(r['p50'] - b['p50']) * 1000:.1f} ms only")
    if base["failed"]:
        problems.append(f"the baseline had {base['failed']} failed bots: {base['failure_groups'][:3]}")
    named = re.compile(r"(reply|attempt) timed out after \d+ s|limit reached .*\(--timeout\)")
    for g in run["failure_groups"]:
        print(f"failed: {g['count']} bots: {g['message']}")
        if not named.search(g["message"]):
            problems.append(f"{g['count']} bots failed with no named time-out: {g['message']}")
    if run["passed"] + run["failed"] != run["bots"]:
        problems.append("bots unaccounted for")
swarm_status, swarm_end = ended("swarm")
if swarm_status in (124, 137):
    problems.append(f"the swarm hung past --timeout {swarm_limit:.0f}")
elif swarm_end > swarm_limit + 5:
    problems.append(f"the swarm took {swarm_end:.1f} s, past --timeout {swarm_limit:.0f}")
print(f"{'swarm exit, ended at':24}{'':>12}{f'{swarm_status}, {swarm_end:.1f} s':>20}")
for side in ("bots", "servers"):
    counts = [[int(x) for x in open(os.path.join(work, f"tcp-{when}-{side}.txt")).read().split()] for when in ("before", "after")]
    sent, again = counts[1][0] - counts[0][0], counts[1][1] - counts[0][1]
    print(f"{'TCP resent, ' + side:24}{'':>12}{f'{again} of {sent} ({100 * again / max(sent, 1):.1f} %)':>20}")
whole = failed = crossed = 0
last = 0
for i in range(1, downloaders + 1):
    s, t = ended(f"download-{i}")
    last = max(last, t)
    out = open(os.path.join(work, f"download-{i}.out")).read()
    lines = [l for l in out.splitlines() if l.startswith("download ")]
    for l in lines:
        span = re.search(r" \(from ([\d.]+) to ([\d.]+)\)$", l)
        across = span and float(span.group(1)) < p1 and float(span.group(2)) > p0
        crossed += bool(across)
        print(f"downloader {i}: {l[:span.start()] if span else l}{' (across the partition)' if across else ''}")
        if ": whole," in l: whole += 1
        elif re.search(r": failed after [\d.]+ s: \S", l): failed += 1
        else: problems.append(f"downloader {i}: {l}")
    if s in (124, 137):
        problems.append(f"downloader {i} hung past --timeout {download_limit:.0f}")
    elif s == 3: # ended at its limit: a clear end too, with the downloads done so far
        print(f"downloader {i}: stopped at its --timeout {download_limit:.0f} after {len(lines)} of {files} downloads")
        failed += files - len(lines)
    elif len(lines) != files:
        err = open(os.path.join(work, f"download-{i}.err")).read()
        problems.append(f"downloader {i} exited {s} after {len(lines)} of {files} downloads: {err[-300:]}")
print(f"downloads: {whole} whole, {failed} failed clearly, {crossed} across the partition, the last ended {last:.1f} s after the start")
if not crossed:
    problems.append("no download was under way during the partition")
for p in problems:
    print("PROBLEM: " + p)
sys.exit(1 if problems else 0)
PY
[ "$status" -eq 0 ] || fail "the run through the faulty network found problems (KEEP_NETFAULTS_LOGS=1 keeps $WORK)"
echo "check-network-faults: ok"
