#!/usr/bin/env bash
# The main job: the player on the headless engine.
set -euo pipefail
BUILD=${1:-build}
exec "$BUILD/apps/velmor-player" --self-check
