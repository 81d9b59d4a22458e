"""Measuring the price of a history: replay-bench --history against the same
process holding nothing, and the rows it gives."""

import argparse
import json
from pathlib import Path

from .errors import BenchError, printable
from .in_process import replay_bench_run
from .plan import Plan
from .progress import Progress
from .recordings import Recording
from .rows import FIGURES, Row, spread_row, time_row
from .stats import ratios


def history_run(replay_bench: Path, recording: Recording, structure: str, every: int,
                args: argparse.Namespace) -> dict:
    """replay-bench --history for one structure and K (0: holding nothing),
    one process each so that each has a peak RSS of its own."""
    command = [str(replay_bench), "--history", str(every), "--structure", structure,
               "--history-limit", str(args.history_limit), "--min-time", str(2 * args.min_time),
               "--name", recording.name]
    figures, output = replay_bench_run(command, recording, args,
                                       f"{structure} on {recording.name} with --history {every}",
                                       "replay-bench --history")
    keys = ("held", "peak_rss_kib", "plain_nanoseconds", "history_nanoseconds", "read_nanoseconds")
    if not isinstance(figures, dict) or not isinstance(figures.get("exceeded"), bool) or (
            not figures["exceeded"] and not all(key in figures for key in keys)):
        raise BenchError(f"replay-bench --history printed a result without its figures: "
                         f"{printable(output[:200])}")
    return figures


def history_stage(plan: "Plan", progress: Progress) -> list:
    """Every structure on every recording holding the version after every
    K-th edit, each K against the same process holding nothing. What did not
    fit in --history-limit goes into plan.history_exceeded."""
    rows = []
    for recording in plan.measured:
        for structure in recording.structures:
            progress.step(f"history: {structure} on {recording.name}, K = "
                          f"{', '.join(str(every) for every in plan.args.history)} against none held")
            baseline = history_run(plan.replay_bench, recording, structure, 0, plan.args)
            if baseline["exceeded"]:
                raise BenchError(f"{structure} on {recording.name}: the replay alone takes more than "
                                 f"--history-limit {plan.args.history_limit} MiB")
            for every in plan.args.history:
                held = history_run(plan.replay_bench, recording, structure, every, plan.args)
                if held["exceeded"]:
                    plan.history_exceeded.append({"recording": recording.name, "structure": structure,
                                                  "every": every})
                    continue
                try:
                    rows += history_rows(recording.name, structure, every, recording.edits, baseline, held)
                except (KeyError, TypeError, ValueError):
                    raise BenchError("replay-bench --history printed figures it should not: "
                                     f"{printable(json.dumps(held)[:200])}") from None
    return rows


def history_rows(recording: str, structure: str, every: int, edits: int, baseline: dict, held: dict) -> list:
    """The rows of one structure holding the version after every `every`-th
    edit, from replay-bench --history's results for `every` (held) and for
    0 (baseline: the same process holding nothing)."""
    extra = {"history": every}
    per_edit = [time / max(edits, 1) for time in held["history_nanoseconds"]]
    slowdowns = ratios(held["history_nanoseconds"], held["plain_nanoseconds"])
    count = held["held"]
    rows = [Row(recording, structure, "history_versions", count, count, count, count, 1,
                unit=FIGURES["history_versions"], samples=[count], **extra),
            spread_row(recording, structure, "history_extra_rss_kib",
                       [held["peak_rss_kib"] - baseline["peak_rss_kib"]], **extra),
            time_row(recording, structure, "history_ns_per_edit", per_edit, **extra)]
    if slowdowns:
        rows.append(time_row(recording, structure, "history_slowdown", slowdowns, **extra))
    if held["read_nanoseconds"]:
        rows.append(time_row(recording, structure, "history_read_ns", held["read_nanoseconds"], **extra))
    return rows
