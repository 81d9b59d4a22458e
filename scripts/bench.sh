#!/usr/bin/env bash
# Benchmarks every text structure on editing-trace recordings and prints the
# tables; scripts/bench.py does the work (see --help). Arguments are checked
# before anything is installed or built, and relative paths among them are
# taken from the folder the command was started in.
set -euo pipefail
python=/usr/bin/python3
[[ -x $python ]] || python=python3
exec "$python" "$(dirname "$0")/bench.py" "$@"
