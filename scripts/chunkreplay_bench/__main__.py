"""python3 -m chunkreplay_bench: the benchmark command (scripts/bench.sh)."""

import sys

from .command import main

sys.exit(main(sys.argv[1:]))
