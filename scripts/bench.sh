#!/usr/bin/env bash
# Benchmarks every text structure on editing-trace recordings and prints the
# tables; the package scripts/chunkreplay_bench does the work (see --help).
# Arguments are checked before anything is installed or built, and relative
# paths among them are taken from the folder the command was started in.
# It runs under Debian's interpreter, the one that sees python3-scipy and the
# rest (scripts/setup.sh installs them).
set -euo pipefail
python=/usr/bin/python3
if [[ ! -x $python ]]; then
  echo "bench: $python is missing (scripts/setup.sh installs Debian's python3 and its packages)" >&2
  exit 1
fi
# The folder reaches sys.path as an argument, not through PYTHONPATH, which a
# ':' in the checkout's path would split.
PYTHONDONTWRITEBYTECODE=1 exec "$python" -c 'import runpy, sys
sys.path.insert(0, sys.argv.pop(1))
runpy.run_module("chunkreplay_bench", run_name="__main__", alter_sys=True)' "$(dirname "$0")" "$@"
