#!/usr/bin/env python3
"""Writes a long recording: a recording's edits replayed inside a padded document.

The new recording first appends blocks of text until the document is FACTOR
times the final length of the source recording, then replays every edit of the
source shifted to the middle of the padding. The blocks are one repeated text,
so the generated data-set unit stores it once; each block is longer than half
the merge limit, so the padding stays one chunk per block.

Used by the build to show that an edit costs the same in a long document.
"""

import argparse
import json
import sys


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", help="recording to replay inside the padding (JSON)")
    parser.add_argument("output", help="where to write the padded recording (JSON)")
    parser.add_argument("--factor", type=int, default=100,
                        help="document length as a multiple of the source's final length (default 100)")
    parser.add_argument("--block", type=int, default=1000,
                        help="bytes per padding block, 513 to 1024 (default 1000)")
    args = parser.parse_args()
    if not 513 <= args.block <= 1024:
        parser.error("--block must lie between 513 and 1024")
    if args.factor < 1:
        parser.error("--factor must be at least 1")

    try:
        with open(args.source, encoding="utf-8") as stream:
            source = json.load(stream)
        start = source["startContent"]
        end = source["endContent"]
        txns = source["txns"]
    except (OSError, ValueError, KeyError, TypeError) as error:
        print(f"pad_recording: cannot read {args.source}: {error}", file=sys.stderr)
        return 1
    if start != "":
        print(f"pad_recording: {args.source} does not start from an empty document", file=sys.stderr)
        return 1

    # The padding text comes from the source's own final text, so that it
    # holds the same kind of bytes; repeated when that text is short.
    seed = end or "x"
    block = (seed * (args.block // len(seed) + 1))[: args.block]
    blocks = max(2, (args.factor * len(end)) // args.block)
    before = blocks // 2
    shift = before * args.block

    padding = [{"patches": [[index * args.block, 0, block]]} for index in range(blocks)]
    shifted = [{"patches": [[patch[0] + shift, patch[1], patch[2]] for patch in txn["patches"]]}
               for txn in txns]
    padded = {
        "startContent": "",
        "endContent": block * before + end + block * (blocks - before),
        "txns": padding + shifted,
    }
    try:
        with open(args.output, "w", encoding="utf-8") as stream:
            json.dump(padded, stream, ensure_ascii=False, separators=(",", ":"))
    except OSError as error:
        print(f"pad_recording: cannot write {args.output}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
