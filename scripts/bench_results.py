"""The benchmark's results: figures with their noise, the tables printed, the
JSON and CSV files, the comparison with an earlier run and the plot.

A result is a list of rows, one per (recording, structure, figure), each with
its value, its noise band (low, high) and its ratio to the gap buffer of the
same recording in the same run, plus one metadata object for the whole run.
scripts/bench.py measures; this module only turns rows into text and files.
"""

import csv
import io
import json
import math
import os
import shutil
import statistics
import subprocess
import tempfile
from dataclasses import asdict, dataclass, field, fields
from pathlib import Path
from typing import Optional

FORMAT = "chunkreplay-bench/1"

# Figures, their units, and how each is shown in the tables.
FIGURES = {
    "ns_per_edit": "ns",        # in process, around the replay alone
    "edits_per_second": "1/s",  # in process, from the median
    "wall_ms": "ms",            # whole process, hyperfine
    "peak_rss_kib": "KiB",      # whole process, /usr/bin/time
    "instructions": "Ir",       # whole process, callgrind
}

# Instruction counts are one run each and nearly repeatable; this much either
# way is taken as their noise.
INSTRUCTION_NOISE = 0.002

START_UP = "start-up"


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
    # In process: ns per edit of each round, its ratio to gap's ns per edit in
    # the same round, and the seed of the rounds' orders.
    samples: list = field(default_factory=list)
    ratios_to_gap: list = field(default_factory=list)
    seed: Optional[int] = None

    def key(self) -> tuple:
        return (self.recording, self.structure, self.allocator, self.build, self.figure)


def quartiles(values: list) -> tuple:
    """Lower quartile, median, upper quartile (the 'inclusive' method, so a
    single value is its own band)."""
    if len(values) == 1:
        return values[0], values[0], values[0]
    low, middle, high = statistics.quantiles(values, n=4, method="inclusive")
    return low, middle, high


def time_row(recording: str, structure: str, figure: str, values: list, **extra) -> Row:
    low, middle, high = quartiles(values)
    return Row(recording, structure, figure, middle, low, high, min(values), len(values),
               unit=FIGURES[figure], **extra)


def spread_row(recording: str, structure: str, figure: str, values: list, **extra) -> Row:
    return Row(recording, structure, figure, statistics.median(values), min(values), max(values), min(values),
               len(values), unit=FIGURES[figure], **extra)


def count_row(recording: str, structure: str, figure: str, value: int, **extra) -> Row:
    return Row(recording, structure, figure, value, value * (1 - INSTRUCTION_NOISE), value * (1 + INSTRUCTION_NOISE),
               value, 1, unit=FIGURES[figure], **extra)


def rate_row(per_edit: Row) -> Row:
    """Edits per second, from ns per edit: the band turns over with it."""
    def rate(ns: float) -> float:
        return 1e9 / ns if ns > 0 else math.inf
    return Row(per_edit.recording, per_edit.structure, "edits_per_second", rate(per_edit.value), rate(per_edit.high),
               rate(per_edit.low), rate(per_edit.value), per_edit.runs, unit=FIGURES["edits_per_second"],
               allocator=per_edit.allocator, build=per_edit.build)


def add_ratios(rows: list) -> None:
    """Each figure over the gap buffer's same figure on the same recording,
    where the row has no ratio yet (in process it is the median of the
    rounds' ratios, which this would not give)."""
    floors = {(row.recording, row.figure): row.value for row in rows
              if row.structure == "gap" and row.allocator == "glibc" and row.build == "pooled"}
    for row in rows:
        if row.ratio_to_gap is not None:
            continue
        floor = floors.get((row.recording, row.figure))
        row.ratio_to_gap = row.value / floor if floor else None


# ---------------------------------------------------------------------------
# Files


def write_text(path: Path, text: str) -> None:
    """Writes the whole file or raises OSError. A regular file (or a new one)
    is written beside its place and renamed over it, so a full disk leaves the
    old file as it was; anything else (a device, a pipe) is written in place
    and never removed."""
    path = Path(path)
    if path.exists() and not path.is_file():
        with open(path, "w", encoding="utf-8", newline="") as stream:
            stream.write(text)
        return
    partial = path.with_name(f".{path.name}.{os.getpid()}.partial")
    try:
        with open(partial, "x", encoding="utf-8", newline="") as stream:
            stream.write(text)
        os.replace(partial, path)
    except OSError:
        try:
            os.unlink(partial)
        except OSError:
            pass
        raise


def to_json(metadata: dict, rows: list, skipped: list) -> str:
    document = {"format": FORMAT, "metadata": metadata, "skipped": skipped, "rows": [asdict(row) for row in rows]}
    return json.dumps(document, indent=1, allow_nan=False, default=str) + "\n"


CSV_METADATA = ("commit", "dirty", "compiler", "flags", "build_type", "cpu", "cores", "kernel", "date")


def to_csv(metadata: dict, rows: list) -> str:
    """One line per row, each carrying the run's metadata and its recording's
    edits and length, so that any line read alone says where it came from."""
    # One figure a line: the samples stay in the JSON.
    row_columns = [column.name for column in fields(Row) if column.name not in ("samples", "ratios_to_gap")]
    columns = row_columns + ["edits", "length"] + list(CSV_METADATA)
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(columns)
    recordings = metadata.get("recordings", {})
    for row in rows:
        about = recordings.get(row.recording, {})
        values = asdict(row)
        line = [values[name] for name in row_columns]
        line += [about.get("edits", ""), about.get("length", "")]
        line += [metadata.get(name, "") for name in CSV_METADATA]
        writer.writerow(["" if value is None else value for value in line])
    return out.getvalue()


class ResultsError(Exception):
    pass


def read_json(path: Path) -> tuple:
    """The metadata and rows of a file written by to_json."""
    try:
        document = json.loads(Path(path).read_text(encoding="utf-8"))
    except (OSError, UnicodeDecodeError, ValueError) as error:
        raise ResultsError(f"{printable(str(path))}: cannot read benchmark results: {printable(str(error))}") from None
    if not isinstance(document, dict) or document.get("format") != FORMAT:
        raise ResultsError(f"{printable(str(path))}: not a results file of this benchmark "
                           f"(no \"format\": \"{FORMAT}\")")
    try:
        rows = [Row(**row) for row in document["rows"]]
    except (KeyError, TypeError) as error:
        raise ResultsError(f"{printable(str(path))}: malformed rows: {printable(str(error))}") from None
    for row in rows:
        texts = (row.recording, row.structure, row.figure, row.allocator, row.build)
        numbers = (row.value, row.low, row.high)
        if not all(isinstance(text, str) for text in texts) or not all(
                isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)
                for value in numbers):
            raise ResultsError(f"{printable(str(path))}: a row whose names are not texts or whose figures are not "
                               "finite numbers")
    metadata = document.get("metadata", {})
    return metadata if isinstance(metadata, dict) else {}, rows


# ---------------------------------------------------------------------------
# Text


def printable(text: str) -> str:
    """A name from outside as one line of printable text."""
    return "".join(char if char.isprintable() else f"\\x{ord(char):02x}" for char in text)


def structure_label(row: Row) -> str:
    label = row.structure
    if row.build != "pooled":
        label += f"-{row.build}"
    if row.allocator != "glibc" or row.build != "pooled":
        label += f"@{row.allocator}"
    return label


def render(header: list, lines: list, left: int) -> str:
    widths = [max(len(str(line[index])) for line in [header] + lines) for index in range(len(header))]

    def one(line: list) -> str:
        return "  ".join(str(text).ljust(width) if index < left else str(text).rjust(width)
                         for index, (text, width) in enumerate(zip(line, widths))).rstrip()

    return "\n".join([one(header), "  ".join("-" * width for width in widths)] + [one(line) for line in lines])


def number(value: Optional[float], form: str) -> str:
    return "-" if value is None or math.isinf(value) else format(value, form)


def is_variant(row: Row) -> bool:
    """A row of the chunk zipper under another allocator or from the plain build."""
    return row.allocator != "glibc" or row.build != "pooled"


def in_process_table(rows: list, metadata: dict, variants: bool = False) -> str:
    """Recordings down, structures across: median ns per edit, its
    interquartile range and its ratio to the gap buffer. With `variants`, the
    chunk zipper's allocator rows instead of the five structures."""
    chosen = [row for row in rows if row.figure == "ns_per_edit" and is_variant(row) == variants]
    if not chosen:
        return ""
    recordings = list(dict.fromkeys(row.recording for row in chosen))
    labels = list(dict.fromkeys(structure_label(row) for row in chosen))
    cells = {(row.recording, structure_label(row)): row for row in chosen}
    about = metadata.get("recordings", {})
    header = ["recording", "edits", "length"] + labels
    lines = []
    for recording in recordings:
        info = about.get(recording, {})
        line = [recording, number(info.get("edits"), ","), number(info.get("length"), ",")]
        for label in labels:
            row = cells.get((recording, label))
            if row is None:
                line.append("-")
                continue
            line.append(f"{row.value:.1f} ±{(row.high - row.low) / 2:.1f} x{number(row.ratio_to_gap, '.2f')}")
        lines.append(line)
    title = ("Chunk zipper by allocator (-plain: every chunk and cell from malloc), in process"
             if variants else "In process")
    return (f"{title}: ns per edit, median ±half the interquartile range, x ratio to gap\n"
            + render(header, lines, 1))


def whole_process_table(rows: list) -> str:
    """One line per program: wall time, peak RSS and instructions, each
    beside its ratio to the gap buffer of the same recording."""
    chosen = [row for row in rows if row.figure in ("wall_ms", "peak_rss_kib", "instructions")]
    if not chosen:
        return ""
    # Each recording's rows together, its allocator rows after the structures.
    order = list(dict.fromkeys(row.recording for row in chosen))
    chosen = sorted(chosen, key=lambda row: (order.index(row.recording), is_variant(row)))
    programs = {}
    for row in chosen:
        programs.setdefault((row.recording, structure_label(row), row.program), {})[row.figure] = row
    gap_rss = {row.recording: row.value for row in chosen
               if row.figure == "peak_rss_kib" and row.structure == "gap" and row.build == "pooled"
               and row.allocator == "glibc"}
    header = ["recording", "structure", "program", "median ms", "x gap", "min ms", "peak RSS MiB", "x gap", "+gap MiB",
              "instructions M", "x gap"]
    lines = []
    previous = None
    for (recording, label, program), figures in programs.items():
        if previous is not None and recording != previous:
            lines.append([""] * len(header))
        previous = recording
        wall = figures.get("wall_ms")
        rss = figures.get("peak_rss_kib")
        ir = figures.get("instructions")
        over = None
        if rss is not None and recording in gap_rss:
            over = (rss.value - gap_rss[recording]) / 1024
        lines.append([
            recording, label, program,
            number(wall and wall.value, ".2f"), number(wall and wall.ratio_to_gap, ".2f"),
            number(wall and wall.minimum, ".2f"),
            number(rss and rss.value / 1024, ".2f"), number(rss and rss.ratio_to_gap, ".2f"), number(over, "+.2f"),
            number(ir and ir.value / 1e6, ".1f"), number(ir and ir.ratio_to_gap, ".2f"),
        ])
    return "Whole process: hyperfine wall time, /usr/bin/time peak RSS, callgrind instructions\n" + render(
        header, lines, 3)


# ---------------------------------------------------------------------------
# Comparison


def beyond_noise(old: Row, new: Row) -> bool:
    """Whether the two runs' noise bands do not overlap."""
    return new.low > old.high or new.high < old.low


def compare(old_rows: list, new_rows: list) -> tuple:
    """The comparison table and the number of figures that moved beyond their noise."""
    old = {row.key(): row for row in old_rows}
    lines = []
    moved = 0
    for row in new_rows:
        before = old.pop(row.key(), None)
        if before is None:
            lines.append([row.recording, structure_label(row), row.figure, "-", format_figure(row), "new", ""])
            continue
        change = (row.value / before.value - 1) * 100 if before.value else math.inf
        mark = ""
        if beyond_noise(before, row):
            moved += 1
            mark = "slower" if worse(row, before) else "faster"
        lines.append([row.recording, structure_label(row), row.figure, format_figure(before), format_figure(row),
                      number(change, "+.1f") + "%", mark])
    for row in old.values():
        lines.append([row.recording, structure_label(row), row.figure, format_figure(row), "-", "gone", ""])
    header = ["recording", "structure", "figure", "old", "new", "change", "beyond noise"]
    return render(header, lines, 3), moved


def worse(new: Row, old: Row) -> bool:
    if new.figure == "edits_per_second":
        return new.value < old.value
    return new.value > old.value


def format_figure(row: Row) -> str:
    if row.figure == "instructions":
        return f"{row.value / 1e6:.2f} M"
    if row.figure == "edits_per_second":
        return f"{row.value / 1e6:.2f} M/s"
    if row.figure == "peak_rss_kib":
        return f"{row.value / 1024:.2f} MiB"
    return f"{row.value:.2f} {row.unit}"


# ---------------------------------------------------------------------------
# Plot


def plot(rows: list, path: Path) -> None:
    """ns per edit, structures side by side for each recording, on a log scale,
    drawn by gnuplot into a PNG. Raises OSError or RuntimeError."""
    gnuplot = shutil.which("gnuplot")
    if gnuplot is None:
        raise RuntimeError("gnuplot is missing (apt-get install gnuplot-nox)")
    chosen = [row for row in rows if row.figure == "ns_per_edit"]
    recordings = list(dict.fromkeys(row.recording for row in chosen))
    labels = list(dict.fromkeys(structure_label(row) for row in chosen))
    cells = {(row.recording, structure_label(row)): row.value for row in chosen}
    with tempfile.TemporaryDirectory(prefix="replay-plot-") as scratch:
        data = Path(scratch) / "ns.dat"
        # Names go in quoted columns; recording and structure names are made of
        # letters, digits, '-', '_' and '@' by the time they get here.
        lines = ["recording " + " ".join(f'"{label}"' for label in labels)]
        for recording in recordings:
            values = [cells.get((recording, label)) for label in labels]
            lines.append(f'"{recording}" ' + " ".join("NaN" if value is None else f"{value:.3f}" for value in values))
        data.write_text("\n".join(lines) + "\n")
        script = Path(scratch) / "plot.gp"
        colours = ["#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d", "#666666",
                   "#1f78b4", "#b2df8a", "#fb9a99", "#cab2d6"]
        columns = ", ".join(f"'{data}' using {index + 2}:xtic(1) title columnheader"
                            f" linecolor rgb '{colours[index % len(colours)]}'" for index in range(len(labels)))
        width = max(640, 120 * len(recordings) * max(1, len(labels)) // 3)
        script.write_text("\n".join([
            f"set terminal pngcairo size {width},480 font 'sans,10'",
            f"set output '{Path(scratch) / 'plot.png'}'",
            "set title 'ns per edit, in process (median; lower is faster)'",
            "set termoption noenhanced",
            "set style data histograms",
            f"set xrange [-0.6:{len(recordings) - 0.4}]",
            "set style histogram clustered gap 1",
            "set style fill solid 0.85 border -1",
            "set logscale y",
            "set ylabel 'ns per edit (log scale)'",
            "set grid ytics mytics",
            "set key outside right top",
            "set yrange [*:*]",
            f"plot {columns}",
        ]) + "\n")
        result = subprocess.run([gnuplot, str(script)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"gnuplot failed: {result.stdout.strip().splitlines()[-1:] or result.returncode}")
        # Drawn inside the scratch folder, so that the target's name never
        # reaches gnuplot's command language.
        shutil.copyfile(Path(scratch) / "plot.png", path)
