#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for SECONDS
# (default 60, at least 1), one after the other, starting from the seed corpus in
# fuzz/corpus/<target> (buffer_pooled and buffer_proven share the buffer seeds). New inputs go to build-fuzz/corpus/<target>; a crash,
# leak, timeout or out-of-memory input is written to build-fuzz/findings/ and
# the script stops with a non-zero status.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: recording, buffer, buffer_pooled, buffer_proven
#
# Extra libFuzzer options may be passed in FUZZ_OPTIONS, e.g. FUZZ_OPTIONS=-jobs=4.
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (TARGET: recording, buffer, buffer_pooled, buffer_proven)"
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  echo "$usage"
  exit 0
fi
seconds=60
if (($# > 0)); then
  seconds=$1
  shift
fi
targets=("$@")
if ((${#targets[@]} == 0)); then targets=(recording buffer buffer_pooled buffer_proven); fi
# libFuzzer takes 0 as "no limit"; a run here always ends.
if ! [[ $seconds =~ ^[1-9][0-9]{0,8}$ ]]; then
  echo "scripts/fuzz.sh: SECONDS is a whole number from 1 to 999999999, not '$seconds'" >&2
  echo "$usage" >&2
  exit 2
fi
for target in "${targets[@]}"; do
  if [[ $target != recording && $target != buffer && $target != buffer_pooled && $target != buffer_proven ]]; then
    echo "scripts/fuzz.sh: no fuzz target '$target'" >&2
    echo "$usage" >&2
    exit 2
  fi
done

scripts/setup.sh clang-14 libclang-rt-14-dev

build=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DREPLAY_BUILD_FUZZ=ON -DREPLAY_BUILD_TESTS=OFF -DREPLAY_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  dict=()
  if [[ -f fuzz/$target.dict ]]; then dict=(-dict="fuzz/$target.dict"); fi
  seeds=${target%_pooled}
  seeds=${seeds%_proven}
  echo "fuzz_$target: ${seconds}s"
  # A finding makes libFuzzer exit non-zero, which stops the script here.
  "$build/bin/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 "${dict[@]}" ${FUZZ_OPTIONS:-} \
    "$corpus" "fuzz/corpus/${seeds}"
done
