#!/usr/bin/env bash
# Builds and runs the whole test suite twice: once in Release, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DREPLAY_BUILD_TESTS=ON -DREPLAY_BUILD_BENCH=ON \
  -DREPLAY_REQUIRE_RECORDINGS=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DREPLAY_SANITIZE=ON -DREPLAY_BUILD_TESTS=ON \
  -DREPLAY_BUILD_BENCH=OFF -DREPLAY_REQUIRE_RECORDINGS=ON >/dev/null
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
