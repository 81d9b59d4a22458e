#!/usr/bin/env bash
# Builds and runs the whole test suite twice: once in Release, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. The second runs even when
# the first is red, and the run ends with one line per suite:
#   release: N passed, N failed, N skipped
# (or what stopped it short of its tests), with status 1 if either failed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# One suite's line from ctest's own closing summary. ctest counts a skipped
# test among the passed and leaves a disabled one out of the total; both are
# listed as "(Skipped)" or "(Disabled)" under the tests that did not run.
count() {
  local preset=$1 summary total failed skipped disabled
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+$' "$log" | tail -n 1) || true
  if [[ -z $summary ]]; then
    echo "$preset: ctest ran no test"
    return 1
  fi
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+)$/\1/' <<<"$summary")
  total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+)$/\2/' <<<"$summary")
  skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Skipped\)$' "$log") || true
  disabled=$(grep -cE '^[[:space:]]+[0-9]+ - .* \(Disabled\)$' "$log") || true
  echo "$preset: $((total - failed - skipped)) passed, $failed failed, $((skipped + disabled)) skipped"
  ((failed == 0))
}

# The presets carry the flags of both builds (CMakePresets.json).
summaries=()
status=0

# The C++ sources as .clang-format lays them out: a change that does not is
# red here, with the files named, before anything is built.
mapfile -d '' sources < <(git ls-files -z -- '*.cpp' '*.hpp')
unformatted=()
for source in "${sources[@]}"; do
  if ! clang-format --dry-run --Werror "$source" >/dev/null 2>&1; then
    unformatted+=("$source")
  fi
done
if ((${#unformatted[@]} > 0)); then
  printf 'not as .clang-format lays it out (clang-format -i FILE): %s\n' "${unformatted[@]}"
  summaries+=("format: ${#unformatted[@]} of ${#sources[@]} files differ from .clang-format")
  status=1
else
  summaries+=("format: ${#sources[@]} files as .clang-format lays them out")
fi
for preset in release sanitize; do
  if ! cmake --preset "$preset" >/dev/null; then
    summaries+=("$preset: the configure step failed, no test ran")
    status=1
    continue
  fi
  if ! cmake --build --preset "$preset"; then
    summaries+=("$preset: the build failed, no test ran")
    status=1
    continue
  fi
  ctest_status=0
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log" || ctest_status=$?
  if ! line=$(count "$preset") || ((ctest_status != 0)); then
    status=1
  fi
  summaries+=("$line")
done

echo
printf '%s\n' "${summaries[@]}"
exit "$status"
