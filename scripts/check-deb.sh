#!/usr/bin/env bash
# The Debian packages as a user gets them: build velmor and velmor-dev with CPack, check them
# with lintian (no errors), then (as root) install them, run the installed player and build
# and run the embedding example against /usr, and remove them cleanly.
#   check-deb.sh BUILD_DIR        (exit 77: skipped, not root)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
# One run at a time on a machine: the packages are installed system-wide.
exec 9> "${TMPDIR:-/tmp}/velmor-deb-check.lock"
flock 9

rm -rf "$BUILD/packages"
(cd "$BUILD" && cpack -G DEB > "$BUILD/cpack.log") || { cat "$BUILD/cpack.log"; exit 1; }
debs=("$BUILD"/packages/velmor_*.deb "$BUILD"/packages/velmor-dev_*.deb)
lintian --no-tag-display-limit "${debs[@]}" > "$BUILD/lintian.log" 2>&1 || true
if grep -q '^E: ' "$BUILD/lintian.log"; then
  echo "FAIL lintian:"; grep '^E: ' "$BUILD/lintian.log"; exit 1
fi
echo "ok lintian ($(grep -c '^W: ' "$BUILD/lintian.log" || true) warnings)"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the packages needs root"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-deb-XXXXXX")
remove() { apt-get purge -y -qq -o DPkg::Lock::Timeout=300 velmor velmor-dev > /dev/null 2>&1 || true; rm -rf "$work"; }
trap remove EXIT
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "${debs[@]}" > "$work/install.log" 2>&1 \
  || { cat "$work/install.log"; exit 1; }
version=$(/usr/bin/velmor-player --version)
echo "ok installed: $version"
man -w velmor-player > /dev/null

gen=()
command -v ninja > /dev/null && gen=(-G Ninja)
cmake -S /usr/share/velmor/examples/embed -B "$work/example" "${gen[@]}" > "$work/cmake.log" || { cat "$work/cmake.log"; exit 1; }
cmake --build "$work/example" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
out=$("$work/example/velmor-embed-example")
printf '%s\n' "$out" | grep -q '^total 47$' || { echo "FAIL example printed:"; printf '%s\n' "$out"; exit 1; }
echo "ok example against /usr: $(printf '%s\n' "$out" | head -n1)"

apt-get purge -y -qq -o DPkg::Lock::Timeout=300 velmor velmor-dev > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; exit 1; }
for f in /usr/bin/velmor-player /usr/lib/libvelmor.so.0 /usr/include/velmor /usr/lib/cmake/Velmor; do
  [ ! -e "$f" ] || { echo "FAIL: $f left after removal"; exit 1; }
done
echo "ok removed cleanly"
