#!/usr/bin/env bash
# Benchmarks every text structure on editing-trace recordings and prints the
# tables; scripts/bench.py does the work (see --help). Arguments are checked
# before anything is installed or built.
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3
[[ -x $python ]] || python=python3
exec "$python" scripts/bench.py "$@"
