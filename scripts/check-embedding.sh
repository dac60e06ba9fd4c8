#!/usr/bin/env bash
# A port team's path, from outside the source tree: install into a temporary prefix, move the
# installed tree elsewhere (it must be relocatable), then build the embedding example against
# it with CMake (shared and static library) and with pkg-config, and run each build.
#   check-embedding.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
SOURCE=$1
BUILD=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-embedding-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$BUILD" --prefix "$work/first" > "$work/install.log"
mv "$work/first" "$work/prefix"
prefix="$work/prefix"
example="$prefix/share/velmor/examples/embed"
version=$("$prefix/bin/velmor-player" --version | cut -d' ' -f2)
expected="velmor $version: the script ended with 0 after 4 frames
  alice 30
  bob 12
  alice 5
total 47"

check() { # NAME PROGRAM
  local out
  out=$("$2" 2> "$work/$1.err") || { echo "FAIL $1: exit $?"; cat "$work/$1.err"; exit 1; }
  out=$(printf '%s\n' "$out" | grep -v '^the board holds')
  if [ "$out" != "$expected" ]; then
    echo "FAIL $1: printed"; printf '%s\n' "$out"; exit 1
  fi
  echo "ok $1"
}

gen=()
command -v ninja > /dev/null && gen=(-G Ninja)
for kind in shared static; do
  static=OFF
  [ "$kind" = static ] && static=ON
  cmake -S "$example" -B "$work/cmake-$kind" "${gen[@]}" -DCMAKE_PREFIX_PATH="$prefix" \
    -DVELMOR_EXAMPLE_STATIC=$static > "$work/cmake-$kind.log" || { cat "$work/cmake-$kind.log"; exit 1; }
  cmake --build "$work/cmake-$kind" > "$work/build-$kind.log" || { cat "$work/build-$kind.log"; exit 1; }
  check "cmake-$kind" "$work/cmake-$kind/velmor-embed-example"
done

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
g++ -o "$work/pkg-config-example" "$example/main.cpp" -DVELMOR_EXAMPLE_SCRIPT="\"$example/game.lua\"" \
  $(pkg-config --cflags --libs velmor) -Wl,-rpath,"$prefix/lib"
check pkg-config "$work/pkg-config-example"
