#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent: packages already present are skipped, so a second run is quick.
#   --fuzz     also install clang and its runtime libraries, for the libFuzzer targets (make fuzz)
#   --runtime  only what the built programs need to run (a container for the player, docs/swarm.md)
#   --network-faults  also the network emulation of make check-network-faults (vde2, nftables)
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git
  libluajit2-5.1-dev luajit2 lua-cjson-dev
  libasio-dev libcurl4-openssl-dev libssl-dev libzip-dev libsqlite3-dev
  nlohmann-json3-dev libfmt-dev libcli11-dev libre2-dev libstb-dev libtweeny-dev
  libsndfile1-dev libvorbis-dev libpng-dev libturbojpeg0-dev libcpp-httplib-dev zlib1g-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmcrypt-dev
  lua-socket lua5.1 lua-busted fonts-dejavu-core unzip zip python3 chromium
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libfreetype-dev libharfbuzz-dev
  dpkg-dev lintian man-db
  lcov
)
# Node runs the debugger tests' DAP client (installed from npm by the tests' setup). A Node
# from elsewhere (with its own npm) is kept.
command -v npm >/dev/null 2>&1 || PACKAGES+=(nodejs npm)
for arg in "$@"; do
  case "$arg" in
    --fuzz) PACKAGES+=(clang libclang-rt-14-dev) ;;
    --network-faults) PACKAGES+=(vde2 nftables iproute2) ;;
    --runtime) PACKAGES=(
        libluajit2-5.1-2 lua-cjson lua-socket lua-busted
        libcurl4 libssl3 libzip4 libsqlite3-0 libfmt9 libre2-9 libstb0 libsndfile1 libvorbisfile3 libpng16-16 libturbojpeg0 zlib1g libbrotli1
        libegl1 libgles2 libegl-mesa0 libgl1-mesa-dri libfreetype6 libharfbuzz0b fonts-dejavu-core ca-certificates
      ) ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
