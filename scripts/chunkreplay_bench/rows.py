"""A result is a list of rows, one per (recording, structure, figure), each
with its value, its noise band (low, high), its samples and its ratios to
the gap buffers of the same recording in the same run."""

import math
from dataclasses import dataclass, field
from typing import Optional

from .stats import median, quartiles


# Figures, their units, and how each is shown in the tables.
FIGURES = {
    "ns_per_edit": "ns",        # in process, around the replay alone
    "edits_per_second": "1/s",  # in process, from the median
    "wall_ms": "ms",            # whole process, hyperfine
    "peak_rss_kib": "KiB",      # whole process, /usr/bin/time
    "instructions": "Ir",       # whole process, callgrind
    # --history K: the version after every K-th edit held to the replay's end
    "history_ns_per_edit": "ns",      # in process, the copies included
    "history_slowdown": "x",          # over the same replay holding nothing, round by round
    "history_extra_rss_kib": "KiB",   # peak RSS over the same process holding nothing
    "history_read_ns": "ns",          # one held version's text() read back
    "history_versions": "",           # how many versions one replay holds
}

# Instruction counts are one run each and nearly repeatable; this much either
# way is taken as their noise.
INSTRUCTION_NOISE = 0.002
START_UP = "start-up"

# The structures every ratio is taken against, the gap buffer most people
# write and the careful one, with the fields of a row that hold its ratio to
# each and the per-round ratios that ratio comes from.
FLOOR_FIELDS = {"gap": ("ratio_to_gap", "round_ratios"),
                "gap-careful": ("ratio_to_gap_careful", "round_ratios_careful")}
FLOORS = tuple(FLOOR_FIELDS)
MAX_HISTORY = 1 << 40


@dataclass
class Row:
    recording: str
    structure: str
    figure: str
    value: float
    low: float          # the noise band: interquartile range of times,
    high: float         # range of peak RSS, a fixed share for instructions
    minimum: float
    runs: int
    unit: str = ""
    allocator: str = "glibc"
    build: str = "pooled"   # pooled: the size-class free lists; plain: malloc/free for every block
    program: str = ""       # the compiled program for whole-process figures
    ratio_to_gap: Optional[float] = None
    # Every measurement behind the value: a replay's or a process's time, a
    # peak RSS; the comparison tests a move on them.
    samples: list = field(default_factory=list)
    # The ratio to gap within each round of interleaved replays (in process)
    # or each pass of the programs (whole process): load both shared cancels.
    round_ratios: list = field(default_factory=list)
    # The same two against the careful gap buffer.
    ratio_to_gap_careful: Optional[float] = None
    round_ratios_careful: list = field(default_factory=list)
    # K of --history: the figures of a replay that held the version after
    # every K-th edit; None for every other figure.
    history: Optional[int] = None
    # The compiler command the figure's build was made with (--compiler);
    # empty for the machine's c++, and in files written before there was a
    # choice.
    compiler: str = ""
    # In process: how many of the rounds (samples, round ratios, in order)
    # each replay-bench process made. A process's speed depends on where its
    # memory landed, so its rounds are not independent of each other: the
    # comparison tests the processes' medians. Empty in files written before.
    process_rounds: list = field(default_factory=list)

    def key(self) -> tuple:
        return (self.recording, self.structure, self.allocator, self.build, self.compiler, self.figure, self.history)


def structure_label(row: Row) -> str:
    label = row.structure
    if row.build != "pooled":
        label += f"-{row.build}"
    if row.allocator != "glibc" or row.build != "pooled":
        label += f"@{row.allocator}"
    if getattr(row, "compiler", ""):
        label += f"[{row.compiler}]"
    return label


def time_row(recording: str, structure: str, figure: str, values: list, **extra) -> Row:
    low, middle, high = quartiles(values)
    return Row(recording, structure, figure, middle, low, high, min(values), len(values),
               unit=FIGURES[figure], samples=list(values), **extra)


def spread_row(recording: str, structure: str, figure: str, values: list, **extra) -> Row:
    return Row(recording, structure, figure, median(values), min(values), max(values), min(values),
               len(values), unit=FIGURES[figure], samples=list(values), **extra)


def count_row(recording: str, structure: str, figure: str, value: int, **extra) -> Row:
    return Row(recording, structure, figure, value, value * (1 - INSTRUCTION_NOISE), value * (1 + INSTRUCTION_NOISE),
               value, 1, unit=FIGURES[figure], samples=[value], **extra)


def rate_row(per_edit: Row) -> Row:
    """Edits per second, from ns per edit: the band turns over with it, and
    the least rate is that of the slowest replay."""
    def rate(ns: float) -> float:
        return 1e9 / ns if ns > 0 else math.inf
    rates = [rate(value) for value in per_edit.samples if value > 0] or [rate(per_edit.high)]
    return Row(per_edit.recording, per_edit.structure, "edits_per_second", rate(per_edit.value), rate(per_edit.high),
               rate(per_edit.low), min(rates), per_edit.runs, unit=FIGURES["edits_per_second"],
               allocator=per_edit.allocator, build=per_edit.build, samples=rates, compiler=per_edit.compiler)


def add_ratios(rows: list) -> None:
    """Each figure over each gap buffer's same figure on the same recording,
    built by the same compiler: the median of the per-round ratios where the
    rounds were interleaved, which cancels load that both structures shared,
    else the medians' ratio."""
    for floor_name, (ratio, per_round) in FLOOR_FIELDS.items():
        floors = {(row.recording, row.figure, row.compiler): row.value for row in rows
                  if row.structure == floor_name and row.allocator == "glibc" and row.build == "pooled"}
        for row in rows:
            floor = floors.get((row.recording, row.figure, row.compiler))
            rounds = getattr(row, per_round)
            if rounds:
                setattr(row, ratio, median(rounds))
            else:
                setattr(row, ratio, row.value / floor if floor else None)
