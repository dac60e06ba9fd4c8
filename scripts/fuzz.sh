#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a while.
#   scripts/fuzz.sh [SECONDS]      (default 60 s per target; FUZZ_JOBS=N runs N jobs in parallel)
# Findings (crash-*, leak-*, timeout-* files) are written to build-fuzz/findings/. The seed
# corpus in fuzz/corpus/ is copied to build-fuzz/corpus/, where new inputs accumulate.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${1:-60}
BUILD=build-fuzz

./scripts/install-deps.sh --fuzz
TARGETS=(frames bundle template profile package emoji_text font image sound input_line swarm_report lua_counters)
# The libraries the targets read with are instrumented too, so coverage guides the search there.
# No function-type check: under clang 14 its prologue data in a C++20 coroutine fails to
# assemble ("Cannot represent a difference across sections").
SANITIZE="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$SANITIZE" \
  -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVELMOR_TESTS=OFF -DVELMOR_BENCH=OFF -DVELMOR_FUZZ=ON >/dev/null
cmake --build "$BUILD" --target "${TARGETS[@]/#/fuzz_}"

mkdir -p "$BUILD/findings"
for target in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$target"
  mkdir -p "$corpus"
  cp -n fuzz/corpus/"$target"/* "$corpus"/
  echo "fuzz: fuzz_$target for ${SECONDS_PER_TARGET}s"
  parallel=()
  if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then parallel=(-jobs="$FUZZ_JOBS" -workers="$FUZZ_JOBS"); fi
  # A per-input time limit: an input that takes longer is a hang, written as a timeout-* finding.
  "$BUILD/fuzz/fuzz_$target" -max_total_time="$SECONDS_PER_TARGET" -max_len=70000 -timeout=10 "${parallel[@]}" \
    -artifact_prefix="$BUILD/findings/$target-" "$corpus"
done
