#!/usr/bin/env python3
"""Measures the replay programs beside their baselines and prints one table.

For every recording, each program is timed as a whole process by hyperfine
(median and minimum wall time), its peak resident set is read from
/usr/bin/time (median of a few runs) and, when valgrind is there, its
instructions are counted by callgrind (total Ir). Every figure is also given
as a ratio to the gap buffer of the same recording, measured in the same run.

Run by scripts/bench.sh after the build; it can be run alone on a built tree.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

# Recordings and the programs measured for each, the gap buffer first: it is
# the floor every ratio is taken against. The long recording (paper inside a
# padded document) is left to the programs whose cost does not grow with the
# document; the others would take hours.
RECORDINGS = {
    "paper": ["bench-gap-paper", "replay-paper", "bench-string-paper", "bench-rope-paper"],
    "component": ["bench-gap-component", "replay-component", "bench-string-component", "bench-rope-component"],
    "long": ["bench-gap-long", "replay-long"],
}


@dataclass
class Figures:
    program: str
    recording: str
    median_ms: float = 0.0
    min_ms: float = 0.0
    rss_kib: float = 0.0
    instructions: Optional[int] = None
    ratios: dict = field(default_factory=dict)


def fail(message: str) -> None:
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


def progress(message: str) -> None:
    print(message, file=sys.stderr, flush=True)


def run_quietly(command: list, what: str) -> None:
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        fail(f"{what} failed (status {result.returncode}): {result.stderr.strip()}")


def time_programs(programs: list, runs: int, rounds: int, warmup: int, work: Path, recording: str) -> dict:
    """Median and minimum wall time in ms per program, from hyperfine.

    The runs are split into rounds that take the programs in alternating
    order, so that a change in the machine's load during the measurement
    falls on every program rather than on the last ones."""
    times = {program.name: [] for program in programs}
    for round_index in range(rounds):
        order = programs if round_index % 2 == 0 else list(reversed(programs))
        share = runs // rounds + (1 if round_index < runs % rounds else 0)
        exported = work / f"hyperfine-{recording}-{round_index}.json"
        command = ["hyperfine", "-N", "--style", "none", "--warmup", str(warmup), "--runs", str(share),
                   "--export-json", str(exported)] + [str(program) for program in order]
        run_quietly(command, f"hyperfine on {recording}")
        for result in json.loads(exported.read_text())["results"]:
            times[Path(result["command"]).name].extend(result["times"])
    return {name: (statistics.median(values) * 1e3, min(values) * 1e3) for name, values in times.items()}


def peak_rss_kib(program: Path, runs: int, work: Path) -> float:
    """Median of the peak resident set sizes that /usr/bin/time reports, in KiB."""
    sizes = []
    report = work / f"rss-{program.name}"
    for _ in range(runs):
        run_quietly(["/usr/bin/time", "-f", "%M", "-o", str(report), str(program)], f"/usr/bin/time {program.name}")
        sizes.append(int(report.read_text().split()[-1]))
    return statistics.median(sizes)


def instructions(program: Path, work: Path) -> int:
    """Instructions the whole process executes, counted by callgrind."""
    output = work / f"callgrind-{program.name}.out"
    run_quietly(["valgrind", "--tool=callgrind", f"--callgrind-out-file={output}", str(program)],
                f"callgrind on {program.name}")
    for line in output.read_text().splitlines():
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1])
    fail(f"callgrind wrote no total for {program.name}")
    return 0


def edit_count(recording: Path) -> Optional[int]:
    try:
        txns = json.loads(recording.read_text(encoding="utf-8"))["txns"]
        return sum(len(txn["patches"]) for txn in txns)
    except (OSError, ValueError, KeyError, TypeError):
        return None


def ratio(value: Optional[float], floor: Optional[float]) -> Optional[float]:
    if value is None or not floor:
        return None
    return value / floor


def cell(value: Optional[float], form: str) -> str:
    return "-" if value is None else format(value, form)


def print_table(rows: list) -> None:
    header = ["program", "trace", "median ms", "x gap", "min ms", "x gap", "peak RSS MiB", "x gap", "+gap MiB",
              "instructions M", "x gap"]
    lines = []
    for row in rows:
        lines.append([
            row.program, row.recording,
            cell(row.median_ms, ".2f"), cell(row.ratios.get("median"), ".2f"),
            cell(row.min_ms, ".2f"), cell(row.ratios.get("min"), ".2f"),
            cell(row.rss_kib / 1024, ".2f"), cell(row.ratios.get("rss"), ".2f"), cell(row.ratios.get("rss_over"), "+.2f"),
            cell(None if row.instructions is None else row.instructions / 1e6, ".1f"),
            cell(row.ratios.get("instructions"), ".2f"),
        ])
    widths = [max(len(str(line[index])) for line in [header] + lines) for index in range(len(header))]
    left = {0, 1}

    def render(line: list) -> str:
        return "  ".join(str(text).ljust(width) if index in left else str(text).rjust(width)
                         for index, (text, width) in enumerate(zip(line, widths)))

    print(render(header))
    print("  ".join("-" * width for width in widths))
    previous = None
    for row, line in zip(rows, lines):
        if previous is not None and row.recording != previous:
            print()
        previous = row.recording
        print(render(line))


def print_per_edit(rows: list, counts: dict) -> None:
    """Cost per edit of the long recording against paper's, for the same program kind."""
    by_name = {row.program: row for row in rows}
    kinds = [kind for kind in ("replay", "bench-gap") if f"{kind}-long" in by_name and f"{kind}-paper" in by_name]
    if not kinds or not counts.get("paper") or not counts.get("long"):
        return
    print()
    print(f"Whole run per edit, long ({counts['long']:,} edits, paper's inside a document 100 times "
          f"its size) against paper ({counts['paper']:,} edits):")
    for kind in kinds:
        long_row, paper_row = by_name[f"{kind}-long"], by_name[f"{kind}-paper"]
        long_ns = long_row.median_ms * 1e6 / counts["long"]
        paper_ns = paper_row.median_ms * 1e6 / counts["paper"]
        text = f"  {kind:<10} {long_ns:6.1f} ns against {paper_ns:6.1f} ns (x{long_ns / paper_ns:.2f})"
        if long_row.instructions is not None and paper_row.instructions is not None:
            long_ir = long_row.instructions / counts["long"]
            paper_ir = paper_row.instructions / counts["paper"]
            text += f", {long_ir:6.1f} Ir against {paper_ir:6.1f} Ir (x{long_ir / paper_ir:.2f})"
        print(text)


def plot(rows: list, path: Path) -> None:
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as pyplot
    except ImportError:
        fail("--plot needs matplotlib (apt-get install python3-matplotlib)")
    figures = [("median", "wall time"), ("rss", "peak RSS"), ("instructions", "instructions")]
    recordings = [name for name in RECORDINGS if any(row.recording == name for row in rows)]
    figure, axes = pyplot.subplots(1, len(recordings), figsize=(4.5 * len(recordings), 4), squeeze=False)
    for axis, recording in zip(axes[0], recordings):
        chosen = [row for row in rows if row.recording == recording]
        width = 0.8 / len(figures)
        for index, (key, label) in enumerate(figures):
            values = [row.ratios.get(key) or 0 for row in chosen]
            axis.bar([position + index * width for position in range(len(chosen))], values, width, label=label)
        axis.set_xticks([position + width for position in range(len(chosen))])
        axis.set_xticklabels([row.program.replace(f"-{recording}", "") for row in chosen], rotation=20)
        axis.set_yscale("log")
        axis.axhline(1, color="black", linewidth=0.8)
        axis.set_title(f"{recording}: ratio to the gap buffer")
    axes[0][0].legend()
    figure.tight_layout()
    figure.savefig(path, dpi=120)
    progress(f"plot written to {path}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", type=Path, required=True, help="folder with the built programs")
    parser.add_argument("--recordings", type=Path, help="folder with paper.json and component.json, for edit counts")
    parser.add_argument("--long-recording", type=Path, help="the generated long recording, for edit counts")
    parser.add_argument("--runs", type=int, default=20, help="timed runs per program, at least 10 (default 20)")
    parser.add_argument("--rounds", type=int, default=2,
                        help="hyperfine rounds the runs are split into, in alternating order (default 2)")
    parser.add_argument("--warmup", type=int, default=3, help="untimed runs per program and round (default 3)")
    parser.add_argument("--rss-runs", type=int, default=5, help="runs for the peak RSS median (default 5)")
    parser.add_argument("--no-valgrind", action="store_true", help="skip the instruction counts")
    parser.add_argument("--only", choices=list(RECORDINGS), action="append", help="measure only this recording")
    parser.add_argument("--plot", type=Path, help="also draw the ratios into this PNG file")
    parser.add_argument("--json", type=Path, help="also write the figures as JSON to this file")
    args = parser.parse_args()
    if args.runs < 10:
        parser.error("--runs must be at least 10")
    if args.rss_runs < 1 or args.warmup < 0:
        parser.error("--rss-runs must be at least 1 and --warmup at least 0")
    if not 1 <= args.rounds <= args.runs // 2:
        parser.error("--rounds must lie between 1 and half of --runs")
    for tool in ("hyperfine", "/usr/bin/time"):
        if shutil.which(tool) is None:
            fail(f"{tool} is missing (scripts/bench.sh installs it)")
    use_valgrind = not args.no_valgrind and shutil.which("valgrind") is not None
    if not args.no_valgrind and not use_valgrind:
        progress("valgrind not found: no instruction counts")

    chosen = {name: programs for name, programs in RECORDINGS.items() if not args.only or name in args.only}
    rows = []
    with tempfile.TemporaryDirectory(prefix="replay-bench-") as scratch:
        work = Path(scratch)
        for recording, names in chosen.items():
            programs = [args.bin / name for name in names]
            missing = [program.name for program in programs if not os.access(program, os.X_OK)]
            if missing:
                fail(f"not built: {', '.join(missing)}")
            progress(f"{recording}: timing {len(programs)} programs, {args.runs} runs each")
            times = time_programs(programs, args.runs, args.rounds, args.warmup, work, recording)
            for program in programs:
                row = Figures(program.name, recording, *times[program.name])
                row.rss_kib = peak_rss_kib(program, args.rss_runs, work)
                if use_valgrind:
                    progress(f"{recording}: counting instructions of {program.name}")
                    row.instructions = instructions(program, work)
                rows.append(row)
            floor = rows[-len(programs)]
            for row in rows[-len(programs):]:
                row.ratios = {
                    "median": ratio(row.median_ms, floor.median_ms),
                    "min": ratio(row.min_ms, floor.min_ms),
                    "rss": ratio(row.rss_kib, floor.rss_kib),
                    "rss_over": (row.rss_kib - floor.rss_kib) / 1024,
                    "instructions": ratio(row.instructions, floor.instructions),
                }

    counts = {}
    if "paper" in chosen and "long" in chosen and args.recordings and args.long_recording:
        counts["paper"] = edit_count(args.recordings / "paper.json")
        counts["long"] = edit_count(args.long_recording)

    print()
    print_table(rows)
    print_per_edit(rows, counts)
    if args.json is not None:
        args.json.write_text(json.dumps([row.__dict__ for row in rows], indent=2) + "\n")
    if args.plot is not None:
        plot(rows, args.plot)
    return 0


if __name__ == "__main__":
    sys.exit(main())
