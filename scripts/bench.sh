#!/usr/bin/env bash
# Builds the replay programs and their baselines in Release and prints one
# table: wall time (median, minimum), peak RSS and instructions of each program
# on each recording, and each figure's ratio to the gap buffer of the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/bench.sh [--runs N] [--rounds R] [--build-dir DIR] [--only RECORDING]... [--no-valgrind]
                        [--micro] [--plot FILE.png] [--json FILE]

Builds in Release (into build-bench unless --build-dir is given) and measures
replay-paper, replay-component and replay-long beside the gap buffer,
std::string and <ext/rope> baselines of the same recordings. Installs
hyperfine, time and valgrind through apt-get when they are missing.

  --runs N          timed runs per program, at least 10 (default 20)
  --rounds R        hyperfine rounds the runs are split into, taking the programs
                    in alternating order (default 2)
  --build-dir DIR   build tree to configure and use (default build-bench)
  --only RECORDING  paper, component or long; may be repeated (default all)
  --no-valgrind     skip the instruction counts
  --micro           also run the Google Benchmark microbenchmarks (bench-micro)
  --plot FILE.png   also draw the ratios (installs python3-matplotlib if missing)
  --json FILE       also write the figures as JSON
  -h, --help        show this help
EOF
}

build_dir=build-bench
micro=0
plot=""
report_args=()
while (($# > 0)); do
  case "$1" in
    --runs | --rounds | --only | --json)
      (($# >= 2)) || { echo "bench: $1 needs a value" >&2; exit 2; }
      report_args+=("$1" "$2"); shift 2 ;;
    --plot)
      (($# >= 2)) || { echo "bench: $1 needs a value" >&2; exit 2; }
      plot=$2; report_args+=("$1" "$2"); shift 2 ;;
    --build-dir)
      (($# >= 2)) || { echo "bench: $1 needs a value" >&2; exit 2; }
      build_dir=$2; shift 2 ;;
    --no-valgrind) report_args+=("$1"); shift ;;
    --micro) micro=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench: unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done

extra_packages=(hyperfine time valgrind python3)
if [[ -n $plot ]]; then extra_packages+=(python3-matplotlib); fi
scripts/setup.sh "${extra_packages[@]}"

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DREPLAY_BUILD_TESTS=OFF -DREPLAY_BUILD_BENCH=ON -DREPLAY_BENCH_LONG=ON -DREPLAY_REQUIRE_RECORDINGS=ON >/dev/null
targets=(replay-paper replay-component replay-long bench-gap-long)
for recording in paper component; do
  for kind in gap string rope; do targets+=("bench-$kind-$recording"); done
done
if ((micro)); then targets+=(bench-micro); fi
cmake --build "$build_dir" --target "${targets[@]}" >/dev/null

recordings=$(sed -n 's/^REPLAY_TRACE_DIR:PATH=//p' "$build_dir/CMakeCache.txt")
# Debian's interpreter, where python3-matplotlib is installed.
python=/usr/bin/python3
[[ -x $python ]] || python=python3
"$python" scripts/bench_report.py --bin "$build_dir/bin" --recordings "$recordings" \
  --long-recording "$build_dir/bench/long.json" "${report_args[@]}"

if ((micro)); then
  echo
  "$build_dir/bin/bench-micro"
fi
