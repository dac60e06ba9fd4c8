#!/usr/bin/env bash
# The main job: builds the demo game into an Android package and runs it on the headless
# player with the Android profile, from a fresh data folder, against a game server and a
# web server on loopback that this script starts (and stops).
set -euo pipefail
BUILD=${1:-build}
OUT="$BUILD/demo"
mkdir -p "$OUT/web"
"$BUILD/apps/velmor-bundle" --source examples/demo --platform android --out "$OUT/demo.apk"
rm -rf "$OUT/data"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The game server prints the port it listens on as its first line.
"$BUILD/tools/velmor-game-server" 0 > "$OUT/game-server.port" 2> "$OUT/game-server.log" &
pids+=($!)
# A web server for the download step.
echo "Today in Velmor: the shop is open." > "$OUT/web/news.txt"
"$BUILD/tools/velmor-web-server" --root "$OUT/web" > "$OUT/web-server.port" 2> "$OUT/web-server.log" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$OUT/game-server.port" ] && [ -s "$OUT/web-server.port" ] && break
  sleep 0.05
done
export VELMOR_DEMO_GAME_SERVER="127.0.0.1:$(head -n1 "$OUT/game-server.port")"
export VELMOR_DEMO_WEB="http://127.0.0.1:$(head -n1 "$OUT/web-server.port")/"

# The shop panel takes a picture of itself once the news is in and its card is scratched.
export VELMOR_DEMO_PICTURE="$(realpath -m "$OUT/shop.png")"
rm -f "$VELMOR_DEMO_PICTURE"

# Real time: the login and the download go over real sockets.
# What the game plays (background music, the click of the shop's button) goes to demo.wav.
"$BUILD/apps/velmor-player" run "$OUT/demo.apk" --platform android --data "$OUT/data" --realtime --seconds 60 \
  --audio-out "$OUT/demo.wav"
echo "demo: the game's sound is in $OUT/demo.wav"
if [ -f "$VELMOR_DEMO_PICTURE" ]; then
  echo "The shop panel's picture: $VELMOR_DEMO_PICTURE"
else
  echo "No picture of the shop panel was written (see the errors above)" >&2
fi
