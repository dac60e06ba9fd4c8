#!/usr/bin/env bash
# The main job: builds the demo game into an Android package and runs it on the headless
# player with the Android profile, from a fresh data folder.
set -euo pipefail
BUILD=${1:-build}
OUT="$BUILD/demo"
mkdir -p "$OUT"
"$BUILD/apps/velmor-bundle" --source examples/demo --platform android --out "$OUT/demo.apk"
rm -rf "$OUT/data"
exec "$BUILD/apps/velmor-player" run "$OUT/demo.apk" --platform android --data "$OUT/data" --frames 3000
