#!/usr/bin/env bash
# Builds the two replay programs in Release and runs each once. They print
# nothing by design, so this reports each one's exit status, output size and
# wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# The release preset, as scripts/test.sh uses it, so the two share one build tree.
cmake --preset release >/dev/null
cmake --build --preset release --target replay-component replay-paper

status=0
for program in replay-component replay-paper; do
  out=$(mktemp)
  start=$(date +%s%N)
  set +e
  "build/bin/$program" >"$out" 2>&1
  code=$?
  set -e
  end=$(date +%s%N)
  bytes=$(wc -c <"$out")
  rm -f "$out"
  printf '%-18s exit %d, %d bytes of output, %.1f ms\n' "$program" "$code" "$bytes" "$(((end - start) / 1000))e-3"
  if ((code != 0 || bytes != 0)); then status=1; fi
done
exit "$status"
