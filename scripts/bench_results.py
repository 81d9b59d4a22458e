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
import stat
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
    # Every measurement behind the value: a replay's or a process's time, a
    # peak RSS; the comparison tests a move on them.
    samples: list = field(default_factory=list)
    # The ratio to gap within each round of interleaved replays, where the
    # in-process tool reports them: load both structures shared cancels out.
    round_ratios: list = field(default_factory=list)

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
               unit=FIGURES[figure], samples=list(values), **extra)


def spread_row(recording: str, structure: str, figure: str, values: list, **extra) -> Row:
    return Row(recording, structure, figure, statistics.median(values), min(values), max(values), min(values),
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
               allocator=per_edit.allocator, build=per_edit.build, samples=rates)


def add_ratios(rows: list) -> None:
    """Each figure over the gap buffer's same figure on the same recording."""
    floors = {(row.recording, row.figure): row.value for row in rows
              if row.structure == "gap" and row.allocator == "glibc" and row.build == "pooled"}
    for row in rows:
        floor = floors.get((row.recording, row.figure))
        row.ratio_to_gap = row.value / floor if floor else None


# ---------------------------------------------------------------------------
# Files


class OutputRefused(Exception):
    pass


def check_target(path: Path, inputs: list = ()) -> None:
    """Refuses an output that exists and is not a regular file: a symbolic
    link counts as not regular, since renaming over it would replace the link
    and writing through it would write wherever it points. So is one of the
    inputs, which the output would replace."""
    try:
        status = os.lstat(path)
    except FileNotFoundError:
        return
    except OSError as error:
        raise OutputRefused(f"{printable(str(path))}: cannot check the output: {error.strerror}") from None
    if not stat.S_ISREG(status.st_mode):
        raise OutputRefused(f"{printable(str(path))}: exists and is not a regular file; not replacing it")
    for source in inputs:
        try:
            if os.path.samefile(source, path):
                raise OutputRefused(f"{printable(str(path))}: is the recording {printable(str(source))} itself; "
                                    "not replacing it")
        except OSError:
            pass


def write_bytes(path: Path, data: bytes) -> None:
    """Writes the whole file beside its place and renames it over it, so a full
    disk leaves the old file as it was; raises OSError or OutputRefused."""
    path = Path(path)
    check_target(path)
    partial = path.with_name(f".{path.name[:200]}.{os.getpid()}.partial")
    try:
        with open(partial, "xb") as stream:
            stream.write(data)
        os.replace(partial, path)
    except OSError:
        try:
            os.unlink(partial)
        except OSError:
            pass
        raise


def write_text(path: Path, text: str) -> None:
    write_bytes(path, text.encode("utf-8"))


def to_json(metadata: dict, rows: list, skipped: list) -> str:
    document = {"format": FORMAT, "metadata": metadata, "skipped": skipped, "rows": [asdict(row) for row in rows]}
    return json.dumps(document, indent=1, allow_nan=False, default=str) + "\n"


# Lists, in the JSON only.
CSV_LEFT_OUT = ("samples", "round_ratios")
CSV_METADATA = ("commit", "dirty", "compiler", "flags", "build_type", "cpu", "cores", "kernel", "date")


def to_csv(metadata: dict, rows: list) -> str:
    """One line per row, each carrying the run's metadata and its recording's
    hash, edits and length, so that any line read alone says where it came from."""
    own = [column.name for column in fields(Row) if column.name not in CSV_LEFT_OUT]
    columns = own + ["sha256", "edits", "length"] + list(CSV_METADATA)
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(columns)
    recordings = metadata.get("recordings", {})
    for row in rows:
        about = recordings.get(row.recording, {})
        values = asdict(row)
        line = [values[name] for name in own]
        line += [about.get("sha256", ""), about.get("edits", ""), about.get("length", "")]
        line += [metadata.get(name, "") for name in CSV_METADATA]
        writer.writerow(["" if value is None else value for value in line])
    return out.getvalue()


class ResultsError(Exception):
    pass


# Bounds on a results file read back: far above what a run writes (a few MB
# with every sample), far below what would hang or exhaust the reader.
MAX_RESULTS_BYTES = 256 << 20
MAX_DIGITS = 30
MAX_NAME = 200


def read_bounded(path: Path) -> bytes:
    """A regular file's bytes, at most MAX_RESULTS_BYTES; a FIFO or a device
    is refused without being read (and without waiting for a writer)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    except OSError as error:
        raise ResultsError(f"{printable(str(path))}: cannot read benchmark results: {error.strerror}") from None
    with os.fdopen(fd, "rb") as stream:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise ResultsError(f"{printable(str(path))}: not a regular file")
        data = stream.read(MAX_RESULTS_BYTES + 1)
    if len(data) > MAX_RESULTS_BYTES:
        raise ResultsError(f"{printable(str(path))}: larger than {MAX_RESULTS_BYTES >> 20} MiB, "
                           "not a results file of this benchmark")
    return data


def bounded_int(text: str) -> int:
    if len(text.lstrip("-")) > MAX_DIGITS:
        raise ValueError(f"a number of {len(text)} digits")
    return int(text)


def no_constant(text: str) -> float:
    raise ValueError(f"{text} is not a number of a results file")


def is_number(value) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def is_name(value) -> bool:
    return isinstance(value, str) and len(value) <= MAX_NAME


def checked_row(entry) -> Row:
    """A row read back, with every field of the type it is written with."""
    if not isinstance(entry, dict):
        raise ValueError("a row that is not an object")
    row = Row(**entry)
    names = (row.recording, row.structure, row.figure, row.allocator, row.build, row.program, row.unit)
    numbers = [row.value, row.low, row.high, row.minimum, row.runs]
    if not all(is_name(name) for name in names):
        raise ValueError(f"a row whose names are not texts of at most {MAX_NAME} characters")
    if row.ratio_to_gap is not None:
        numbers.append(row.ratio_to_gap)
    for series in (row.samples, row.round_ratios):
        if not isinstance(series, list):
            raise ValueError("a row whose samples are not a list")
        numbers += series
    if not all(is_number(value) for value in numbers):
        raise ValueError("a row whose figures are not finite numbers")
    return row


def checked_metadata(metadata) -> dict:
    """The metadata fields the comparison reads, each of its type; the rest
    is dropped."""
    if not isinstance(metadata, dict):
        return {}
    kept = {key: value for key, value in metadata.items()
            if isinstance(key, str) and (is_name(value) or is_number(value) or isinstance(value, bool))}
    recordings = metadata.get("recordings")
    if isinstance(recordings, dict):
        kept["recordings"] = {
            name: {key: value for key, value in about.items() if is_name(value) or is_number(value)}
            for name, about in recordings.items() if is_name(name) and isinstance(about, dict)}
    allocators = metadata.get("allocators")
    if isinstance(allocators, list) and all(is_name(name) for name in allocators):
        kept["allocators"] = allocators
    return kept


def read_json(path: Path) -> tuple:
    """The metadata and rows of a file written by to_json, read as hostile
    input: bounded in size, depth and numbers. Raises ResultsError."""
    data = read_bounded(path)
    try:
        document = json.loads(data.decode("utf-8"), parse_int=bounded_int, parse_constant=no_constant)
    except RecursionError:
        raise ResultsError(f"{printable(str(path))}: nested deeper than a results file is") from None
    except (UnicodeDecodeError, ValueError) as error:
        raise ResultsError(f"{printable(str(path))}: cannot read benchmark results: "
                           f"{printable(str(error))[:200]}") from None
    if not isinstance(document, dict) or document.get("format") != FORMAT:
        raise ResultsError(f"{printable(str(path))}: not a results file of this benchmark "
                           f"(no \"format\": \"{FORMAT}\")")
    if not isinstance(document.get("rows"), list):
        raise ResultsError(f"{printable(str(path))}: malformed rows: no list of rows")
    try:
        rows = [checked_row(entry) for entry in document["rows"]]
    except (TypeError, ValueError) as error:
        raise ResultsError(f"{printable(str(path))}: malformed rows: {printable(str(error))[:200]}") from None
    return checked_metadata(document.get("metadata")), rows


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
    # Names may come from a file read back: shown printable, never raw.
    header = [printable(str(text)) for text in header]
    lines = [[printable(str(text)) for text in line] for line in lines]
    widths = [max(len(line[index]) for line in [header] + lines) for index in range(len(header))]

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
        write_bytes(path, (Path(scratch) / "plot.png").read_bytes())
