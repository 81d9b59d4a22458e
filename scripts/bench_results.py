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
                setattr(row, ratio, statistics.median(rounds))
            else:
                setattr(row, ratio, row.value / floor if floor else None)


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


def to_json(metadata: dict, rows: list, skipped: list, hyperfine: Optional[list] = None) -> str:
    """The run as one document; `hyperfine` holds hyperfine's own export of
    every round, every run's time in it."""
    document = {"format": FORMAT, "metadata": metadata, "skipped": skipped, "rows": [asdict(row) for row in rows],
                "hyperfine": hyperfine or []}
    return json.dumps(document, indent=1, allow_nan=False, default=str) + "\n"


# Lists, in the JSON only.
CSV_LEFT_OUT = ("samples", "round_ratios", "round_ratios_careful", "process_rounds")
CSV_METADATA = ("commit", "dirty", "compiler", "flags", "build_type", "cpu", "cores", "kernel", "date")


def to_csv(metadata: dict, rows: list) -> str:
    """One line per row, each carrying the run's metadata and its recording's
    hash, edits and length, so that any line read alone says where it came from."""
    own = [column.name for column in fields(Row) if column.name not in CSV_LEFT_OUT]
    # The row's own compiler column holds the command: the version is beside it.
    columns = own + ["sha256", "edits", "length"] + [
        "compiler_version" if name == "compiler" else name for name in CSV_METADATA]
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(columns)
    recordings = metadata.get("recordings", {})
    for row in rows:
        about = recordings.get(row.recording, {})
        values = asdict(row)
        line = [values[name] for name in own]
        line += [about.get("sha256", ""), about.get("edits", ""), about.get("length", "")]
        line += [compiler_version(metadata, row) if name == "compiler" else metadata.get(name, "")
                 for name in CSV_METADATA]
        writer.writerow(["" if value is None else value for value in line])
    return out.getvalue()


def compiler_version(metadata: dict, row: Row) -> str:
    """The version of the compiler that built the row's program."""
    own = metadata.get("compilers", {}).get(row.compiler) if row.compiler else None
    return own.get("version", "") if isinstance(own, dict) else metadata.get("compiler", "")


class ResultsError(Exception):
    pass


# Bounds on a results file read back: far above what a run writes (a few MB
# with every sample), far below what would hang or exhaust the reader.
MAX_RESULTS_BYTES = 256 << 20
MAX_DIGITS = 30
MAX_NAME = 200
MAX_TEXT = 4096
MAX_HISTORY = 1 << 40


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


def is_name(value, limit: int = MAX_NAME) -> bool:
    return isinstance(value, str) and len(value) <= limit


def checked_row(entry) -> Row:
    """A row read back, with every field of the type it is written with."""
    if not isinstance(entry, dict):
        raise ValueError("a row that is not an object")
    row = Row(**entry)
    names = (row.recording, row.structure, row.figure, row.allocator, row.build, row.program, row.unit, row.compiler)
    numbers = [row.value, row.low, row.high, row.minimum, row.runs]
    if not all(is_name(name) for name in names):
        raise ValueError(f"a row whose names are not texts of at most {MAX_NAME} characters")
    numbers += [ratio for ratio in (row.ratio_to_gap, row.ratio_to_gap_careful) if ratio is not None]
    for series in (row.samples, row.round_ratios, row.round_ratios_careful):
        if not isinstance(series, list):
            raise ValueError("a row whose samples are not a list")
        numbers += series
    if not isinstance(row.process_rounds, list) or not all(
            isinstance(count, int) and not isinstance(count, bool) and count > 0 for count in row.process_rounds) or (
            row.process_rounds and sum(row.process_rounds) != len(row.samples)):
        raise ValueError("a row whose rounds per process do not count its samples")
    if not all(is_number(value) for value in numbers):
        raise ValueError("a row whose figures are not finite numbers")
    if row.history is not None and not (isinstance(row.history, int) and not isinstance(row.history, bool)
                                        and 0 < row.history <= MAX_HISTORY):
        raise ValueError("a row whose history is not a count of edits")
    return row


def plain(value, depth: int) -> bool:
    """A text, number, truth or null, or a list or object of such up to
    `depth` levels down."""
    if value is None or isinstance(value, bool) or is_number(value) or is_name(value, MAX_TEXT):
        return True
    if depth == 0:
        return False
    if isinstance(value, list):
        return all(plain(item, depth - 1) for item in value)
    if isinstance(value, dict):
        return all(is_name(key) and plain(item, depth - 1) for key, item in value.items())
    return False


def checked_metadata(metadata) -> dict:
    """The metadata's fields that are plain values (the recordings' down to
    the list of structures of each); the rest is dropped."""
    if not isinstance(metadata, dict):
        return {}
    return {key: value for key, value in metadata.items()
            if is_name(key) and plain(value, 3 if key in ("recordings", "history") else 1)}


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
    if getattr(row, "compiler", ""):
        label += f"[{row.compiler}]"
    return label


def by_structure(rows: list) -> list:
    """The rows, each structure's together in the order the structures first
    come, so that one structure built by several compilers stands side by
    side; a single compiler's order is kept as it is."""
    order = list(dict.fromkeys(row.structure for row in rows))
    return sorted(rows, key=lambda row: order.index(row.structure))


@dataclass
class Table:
    title: str
    header: list
    lines: list         # an empty list between groups
    left: int           # how many columns are names, aligned left


def render(table: Table) -> str:
    # Names may come from a file read back: shown printable, never raw.
    header = [printable(str(text)) for text in table.header]
    lines = [[printable(str(text)) for text in line] if line else [""] * len(header) for line in table.lines]
    widths = [max(len(line[index]) for line in [header] + lines) for index in range(len(header))]

    def one(line: list) -> str:
        return "  ".join(text.ljust(width) if index < table.left else text.rjust(width)
                         for index, (text, width) in enumerate(zip(line, widths))).rstrip()

    return "\n".join([table.title, one(header), "  ".join("-" * width for width in widths)]
                     + [one(line) for line in lines])


def render_markdown(table: Table) -> str:
    def cell(text) -> str:
        return printable(str(text)).replace("|", "\\|")

    def one(line: list) -> str:
        return "| " + " | ".join(cell(text) for text in line) + " |"

    rule = "|" + "|".join(":---" if index < table.left else "---:" for index in range(len(table.header))) + "|"
    return "\n".join([f"**{cell(table.title)}**", "", one(table.header), rule]
                     + [one(line) for line in table.lines if line])


def number(value: Optional[float], form: str) -> str:
    return "-" if value is None or math.isinf(value) else format(value, form)


def is_variant(row: Row) -> bool:
    """A row of the chunk zipper under another allocator or from the plain build."""
    return row.allocator != "glibc" or row.build != "pooled"


def spread(row: Row) -> float:
    return (row.high - row.low) / 2


def ratios(row: Row) -> str:
    """x<to gap>/<to gap-careful>, the second left out when it was not timed."""
    text = f"x{number(row.ratio_to_gap, '.2f')}"
    return text if row.ratio_to_gap_careful is None else f"{text}/{number(row.ratio_to_gap_careful, '.2f')}"


def typing_share(info: dict) -> str:
    """The share of a recording's edits that insert or delete one character,
    from replay-trace --describe: what a reader of a table needs to judge the
    recording by, beside its edits and length."""
    description = info.get("description")
    if not isinstance(description, dict):
        return "-"
    patches = description.get("patches")
    single = [description.get("singleCharacterInserts"), description.get("singleCharacterDeletes")]
    if not isinstance(patches, int) or patches <= 0 or not all(isinstance(count, int) for count in single):
        return "-"
    return f"{100 * sum(single) / patches:.0f}%"


def in_process_table(rows: list, metadata: dict, variants: bool = False) -> Optional[Table]:
    """Recordings down, structures across: median ns per edit, half its
    interquartile range and its ratio to the gap buffer. With `variants`, the
    chunk zipper under each allocator beside chunk@glibc, with the ratio to
    that as well."""
    chosen = [row for row in rows if row.figure == "ns_per_edit" and is_variant(row) == variants]
    if not chosen:
        return None
    base = {row.recording: row for row in rows
            if row.figure == "ns_per_edit" and row.structure == "chunk" and not is_variant(row)}
    if variants:
        chosen = [row for row in base.values() if row.recording in {other.recording for other in chosen}] + chosen
    recordings = list(dict.fromkeys(row.recording for row in chosen))
    labels = list(dict.fromkeys(structure_label(row) for row in by_structure(chosen)))
    cells = {(row.recording, structure_label(row)): row for row in chosen}
    about = metadata.get("recordings", {})
    header = ["recording", "edits", "length", "typing"] + labels
    lines = []
    for recording in recordings:
        info = about.get(recording, {})
        line = [recording, number(info.get("edits"), ","), number(info.get("length"), ","), typing_share(info)]
        for label in labels:
            row = cells.get((recording, label))
            if row is None:
                line.append("-")
                continue
            text = f"{row.value:.1f} ±{spread(row):.1f} {ratios(row)}"
            if variants and recording in base and base[recording].value > 0:
                text += f" ({row.value / base[recording].value:.2f})"
            line.append(text)
        lines.append(line)
    if variants:
        title = ("Chunk zipper by allocator (-plain: every chunk and cell from malloc), in process: ns per edit, "
                 "median ±half the interquartile range, x ratio to gap/gap-careful (ratio to chunk@glibc)")
    else:
        title = "In process: ns per edit, median ±half the interquartile range, x ratio to gap/gap-careful"
    return Table(title, header, lines, 1)


def whole_process_table(rows: list) -> Optional[Table]:
    """One line per program: wall time, peak RSS and instructions, each
    beside its ratio to the gap buffer of the same recording, and the wall
    time's ratio to chunk@glibc for the allocator rows."""
    chosen = [row for row in rows if row.figure in ("wall_ms", "peak_rss_kib", "instructions")]
    if not chosen:
        return None
    # Each recording's rows together, its allocator rows after the structures.
    order = list(dict.fromkeys(row.recording for row in chosen))
    chosen = sorted(by_structure(chosen), key=lambda row: (order.index(row.recording), is_variant(row)))
    programs = {}
    for row in chosen:
        programs.setdefault((row.recording, structure_label(row), row.program), {})[row.figure] = row
    # Against the structures built by the same compiler.
    floors = {(row.recording, row.structure, row.figure, row.compiler): row.value for row in chosen
              if not is_variant(row)}
    header = ["recording", "structure", "program", "median ms", "x gap", "x careful", "x chunk", "min ms",
              "peak RSS MiB", "x gap", "+gap MiB", "instructions M", "x gap", "x careful"]
    lines = []
    previous = None
    for (recording, label, program), figures in programs.items():
        if previous is not None and recording != previous:
            lines.append([])
        previous = recording
        wall = figures.get("wall_ms")
        rss = figures.get("peak_rss_kib")
        ir = figures.get("instructions")
        compiler = next(iter(figures.values())).compiler
        over = None
        if rss is not None and (recording, "gap", "peak_rss_kib", compiler) in floors:
            over = (rss.value - floors[(recording, "gap", "peak_rss_kib", compiler)]) / 1024
        chunk = floors.get((recording, "chunk", "wall_ms", compiler))
        lines.append([
            recording, label, program,
            number(wall and wall.value, ".2f"), number(wall and wall.ratio_to_gap, ".2f"),
            number(wall and wall.ratio_to_gap_careful, ".2f"),
            number(wall.value / chunk if wall and chunk else None, ".2f"),
            number(wall and wall.minimum, ".2f"),
            number(rss and rss.value / 1024, ".2f"), number(rss and rss.ratio_to_gap, ".2f"), number(over, "+.2f"),
            number(ir and ir.value / 1e6, ".1f"), number(ir and ir.ratio_to_gap, ".2f"),
            number(ir and ir.ratio_to_gap_careful, ".2f"),
        ])
    return Table("Whole process: hyperfine wall time, /usr/bin/time peak RSS, callgrind instructions", header, lines,
                 3)


HISTORY_FIGURES = ("history_versions", "history_extra_rss_kib", "history_ns_per_edit", "history_slowdown",
                   "history_read_ns")


def history_rows(recording: str, structure: str, every: int, edits: int, baseline: dict, held: dict) -> list:
    """The rows of one structure holding the version after every `every`-th
    edit, from replay-bench --history's results for `every` (held) and for
    0 (baseline: the same process holding nothing)."""
    extra = {"history": every}
    per_edit = [time / max(edits, 1) for time in held["history_nanoseconds"]]
    slowdowns = [history / plain for history, plain in zip(held["history_nanoseconds"], held["plain_nanoseconds"],
                                                            strict=True) if plain > 0]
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


def history_table(rows: list, metadata: dict) -> Optional[Table]:
    """One line per recording, structure and K: the versions held, the peak
    memory they add, ns per edit with them held and its ratio to the replay
    holding nothing, and the time to read one back in full."""
    chosen = [row for row in rows if row.history is not None and row.figure in HISTORY_FIGURES]
    about = metadata.get("history", {}) if isinstance(metadata.get("history"), dict) else {}
    exceeded = [entry for entry in about.get("exceeded", []) if isinstance(entry, dict)]
    if not chosen and not exceeded:
        return None
    cells = {}
    for row in chosen:
        cells.setdefault((row.recording, row.structure, row.history), {})[row.figure] = row
    for entry in exceeded:
        cells.setdefault((entry.get("recording"), entry.get("structure"), entry.get("every")), None)
    recordings = list(dict.fromkeys(key[0] for key in cells))
    header = ["recording", "structure", "K", "versions", "+peak MiB", "ns per edit", "x none held", "read one us"]
    lines = []
    for recording in recordings:
        if lines:
            lines.append([])
        keys = [key for key in cells if key[0] == recording]
        # In the run's order of structures, whether a line has figures or not.
        listed = metadata.get("recordings", {}).get(recording, {}).get("structures", [])
        seen = list(dict.fromkeys(key[1] for key in keys))
        structures = [name for name in listed if name in seen] + [name for name in seen if name not in listed]
        for structure in structures:
            for key in sorted((key for key in keys if key[1] == structure), key=lambda key: key[2] or 0):
                figures = cells[key]
                if figures is None:
                    limit = number(about.get("limit_mib"), ",")
                    lines.append([recording, structure, number(key[2], ","), "-", f"over {limit}", "-", "-", "-"])
                    continue
                held = figures.get("history_versions")
                rss = figures.get("history_extra_rss_kib")
                per_edit = figures.get("history_ns_per_edit")
                slowdown = figures.get("history_slowdown")
                read = figures.get("history_read_ns")
                lines.append([
                    recording, structure, number(key[2], ","), number(held and held.value, ","),
                    number(rss and rss.value / 1024, "+.2f"),
                    "-" if per_edit is None else f"{per_edit.value:.1f} ±{spread(per_edit):.1f}",
                    number(slowdown and slowdown.value, ".2f"),
                    number(read and read.value / 1e3, ".1f"),
                ])
    title = ("History: the version after every K-th edit held to the end; +peak MiB over the same process holding "
             "nothing, ns per edit with the copies (median ±half the interquartile range), x none held: over the same "
             "replay holding nothing, read one: the median time of one held version's text()")
    return Table(title, header, lines, 2)


def tables(rows: list, metadata: dict, markdown: bool = False) -> list:
    chosen = [in_process_table(rows, metadata), in_process_table(rows, metadata, variants=True),
              whole_process_table(rows), history_table(rows, metadata)]
    return [(render_markdown if markdown else render)(table) for table in chosen if table is not None]


def markdown(rows: list, metadata: dict) -> str:
    about = (f"{metadata.get('date', '')}, commit {str(metadata.get('commit', ''))[:12]}"
             f"{' with changes' if metadata.get('dirty') else ''}, {metadata.get('cpu', '')}")
    return "\n\n".join([f"Benchmark of {printable(about)}"] + tables(rows, metadata, markdown=True)) + "\n"


# ---------------------------------------------------------------------------
# Comparison

# A figure moved when the Mann-Whitney U test over the two runs' samples
# gives p below this, after Holm's adjustment over every figure the
# comparison tests, and the median changed by at least the share below.
ALPHA = 0.05
MIN_CHANGE = {"ns_per_edit": 0.05, "wall_ms": 0.05, "peak_rss_kib": 0.02, "instructions": 0.01}
# Exact p-values up to this many samples on each side (and no ties).
EXACT_UP_TO = 20


def ranks(values: list) -> list:
    """Rank of each value from 1, ties sharing the mean of their ranks."""
    order = sorted(range(len(values)), key=lambda index: values[index])
    result = [0.0] * len(values)
    start = 0
    while start < len(order):
        end = start
        while end + 1 < len(order) and values[order[end + 1]] == values[order[start]]:
            end += 1
        for position in range(start, end + 1):
            result[order[position]] = (start + end) / 2 + 1
        start = end + 1
    return result


def exact_u_counts(m: int, n: int) -> list:
    """How many orderings of m and n samples give each U from 0 to m*n."""
    # counts[i][j][u], built up one sample at a time: the largest value
    # belongs to the first sample (adding j to U) or to the second.
    previous = [[1] + [0] * (m * n) for _ in range(n + 1)]   # i = 0: U is 0
    for i in range(1, m + 1):
        current = [[1] + [0] * (m * n)]                       # j = 0: U is 0
        for j in range(1, n + 1):
            row = [0] * (m * n + 1)
            for u in range(i * j + 1):
                row[u] = (previous[j][u - j] if u >= j else 0) + current[j - 1][u]
            current.append(row)
        previous = current
    return previous[n]


def mann_whitney(old: list, new: list) -> Optional[float]:
    """Two-sided p-value of the Mann-Whitney U test that the two samples come
    from one distribution; None when a side is empty. Exact for small samples
    without ties, else the normal approximation with tie and continuity
    corrections."""
    m, n = len(old), len(new)
    if m == 0 or n == 0:
        return None
    ranked = ranks(list(old) + list(new))
    u = sum(ranked[:m]) - m * (m + 1) / 2
    low = min(u, m * n - u)
    total = m + n
    ties = {}
    for value in list(old) + list(new):
        ties[value] = ties.get(value, 0) + 1
    if m <= EXACT_UP_TO and n <= EXACT_UP_TO and all(count == 1 for count in ties.values()):
        counts = exact_u_counts(m, n)
        return min(1.0, 2 * sum(counts[:int(low) + 1]) / math.comb(total, m))
    tie_term = sum(count ** 3 - count for count in ties.values()) / (total * (total - 1))
    variance = m * n / 12 * ((total + 1) - tie_term)
    if variance <= 0:
        return 1.0
    z = max(0.0, abs(u - m * n / 2) - 0.5) / math.sqrt(variance)
    return min(1.0, math.erfc(z / math.sqrt(2)))


def least_p(m: int, n: int) -> float:
    """The smallest two-sided p the test can give with m and n samples."""
    return 1.0 if m == 0 or n == 0 else min(1.0, 2 / math.comb(m + n, m))


@dataclass
class Verdict:
    change: float             # new median over old, minus 1
    p: Optional[float]        # None: too few samples for the test
    moved: bool               # judged alone, by p itself
    big: bool = False         # the change reaches its figure kind's least share


def holm(ps: list) -> list:
    """Holm's step-down adjustment of p-values: a comparison of fifty figures
    at 0.05 each calls two or three of them moved in an unchanged rerun, and
    the adjusted p holds the chance of any false move across all of them to
    0.05."""
    order = sorted(range(len(ps)), key=lambda index: ps[index])
    adjusted = [1.0] * len(ps)
    running = 0.0
    for rank, index in enumerate(order):
        running = max(running, min(1.0, (len(ps) - rank) * ps[index]))
        adjusted[index] = running
    return adjusted


def verdict(old: Row, new: Row, old_floor: Optional[list] = None, new_floor: Optional[list] = None,
            others: tuple = ()) -> Verdict:
    """Whether a figure moved: the test says the samples differ and the
    median changed by at least its kind's share. With too few samples for
    the test to reach ALPHA (one instruction count), every new sample must
    lie beyond every old one.

    A time is judged against its floor when both runs have one
    (floor_series): the machine's speed changes between runs, often by more
    than any share here, and falls on a figure and its floor alike. The
    floor is bound by the processor; a structure that waits on memory (a
    rope, a cord) moves against it when the host's other tenants load memory
    and not the processor. So a time that moved against its floor must also
    have moved the same way, by as much and as surely, against every other
    structure of the same rounds (`others`: the old and new series of its
    ratios to each): a change of the code moves it against all of them, a
    change of the machine not against those that wait on the same thing. Its
    p is the largest of these tests' (a move claimed against all of them)."""
    change = new.value / old.value - 1 if old.value else math.inf
    before = old.samples or [old.value]
    after = new.samples or [new.value]
    if old_floor and new_floor:
        before, after = old_floor, new_floor
        old_median, new_median = statistics.median(before), statistics.median(after)
        change = new_median / old_median - 1 if old_median else math.inf
    least = MIN_CHANGE.get(new.figure, 0.05)
    big = abs(change) >= least

    # Rounds of several processes are tested as one median per process, the
    # unit that repeats independently.
    old_tested, new_tested = by_process(before, old.process_rounds), by_process(after, new.process_rounds)
    if least_p(len(old_tested), len(new_tested)) >= ALPHA:
        apart = min(after) > max(before) or max(after) < min(before)
        return Verdict(change, None, big and apart, big)
    p = mann_whitney(old_tested, new_tested)
    for other_before, other_after in (others if old_floor and new_floor else ()):
        old_median, new_median = statistics.median(other_before), statistics.median(other_after)
        other_change = new_median / old_median - 1 if old_median else math.inf
        big = big and abs(other_change) >= least and (other_change > 0) == (change > 0)
        other_p = mann_whitney(by_process(other_before, old.process_rounds),
                               by_process(other_after, new.process_rounds))
        p = None if p is None or other_p is None else max(p, other_p)
    return Verdict(change, p, big and p is not None and p < ALPHA, big)


def by_process(series: list, counts: list) -> list:
    """The median of each process's part of a series kept in round order
    (Row.process_rounds); the series itself when it came from one process."""
    if len(counts) < 2 or sum(counts) != len(series):
        return list(series)
    medians, start = [], 0
    for count in counts:
        medians.append(statistics.median(series[start:start + count]))
        start += count
    return medians


# The floor a structure's time is held against in a comparison: the gap
# buffer, and for the gap buffer itself the careful one.
def floor_of(structure: str) -> Optional[str]:
    return FLOORS[1] if structure == FLOORS[0] else FLOORS[0]


def floor_series(row: Row) -> Optional[list]:
    """A time's ratios to its floor, one per round: in process each round
    replays both, whole process each pass runs both, so the machine's state
    of that moment falls on both. None for other figures, for the start-up
    row and the allocator rows, which have no floor beside them, and where a
    run kept no rounds."""
    if row.figure not in ("ns_per_edit", "wall_ms") or row.history is not None:
        return None
    series = row.round_ratios_careful if floor_of(row.structure) == FLOORS[1] else row.round_ratios
    return list(series) or None


def ratio_series(row: Row, other: Row) -> Optional[list]:
    """row's time over other's in each round or pass they shared, from their
    samples (kept in round order); None unless both kept one per round."""
    if len(row.samples) < 2 or len(row.samples) != len(other.samples) or not all(other.samples):
        return None
    return [mine / theirs for mine, theirs in zip(row.samples, other.samples)]


def other_series(before: Row, row: Row, old_rows: dict, new_rows: dict) -> tuple:
    """For a time judged against its floor: the old and new series of its
    ratios to every other structure that both runs timed in the same rounds
    or passes (not itself, not its floor)."""
    result = []
    for structure, new_other in new_rows.items():
        old_other = old_rows.get(structure)
        if structure in (row.structure, floor_of(row.structure)) or old_other is None:
            continue
        series = ratio_series(before, old_other), ratio_series(row, new_other)
        if series[0] and series[1]:
            result.append(series)
    return tuple(result)


def work_key(row: Row) -> tuple:
    """What a structure's instruction count stands for: its work on one
    recording in one build, in process or whole."""
    return row.recording, row.structure, row.allocator, row.build, row.compiler, row.history


def pairing_key(row: Row, metadata: dict) -> tuple:
    """Rows of two runs pair when their recordings have one content (one
    hash), whatever their names, and they are one structure of one build
    made by one compiler; the start-up row pairs by name."""
    sha = metadata.get("recordings", {}).get(row.recording, {}).get("sha256") if row.recording != START_UP else None
    identity = f"sha256:{sha}" if sha else f"name:{row.recording}" if row.recording == START_UP else None
    return identity, row.structure, row.allocator, row.build, row.compiler, row.figure, row.history


DIFFERENCES = (("commit", "commit"), ("compiler", "compiler"), ("flags", "flags"), ("build_type", "build type"),
               ("cpu", "machine"), ("cores", "CPUs"), ("kernel", "kernel"), ("pin", "pinned CPU"),
               ("allocator", "C library"), ("allocators", "allocators"))


def differences(old: dict, new: dict) -> list:
    """One line for each way the two runs differ beyond their code's figures."""
    lines = []
    for key, label in DIFFERENCES:
        before, after = old.get(key), new.get(key)
        if key == "commit":
            before = f"{str(before)[:12]}{' with changes' if old.get('dirty') else ''}" if before else before
            after = f"{str(after)[:12]}{' with changes' if new.get('dirty') else ''}" if after else after
        if before != after:
            lines.append(f"  {label} differs: {printable(str(before))[:200]} then, {printable(str(after))[:200]} now")
    return lines


def compare(old: tuple, new: tuple, name: str) -> str:
    """Each figure of the new run against the one of the old run on the same
    recording content, the runs' differences first and one summary per
    structure last. The start-up row's figures are the machine's (a program
    that does nothing): shown, and named as the machine's when they moved, but
    not counted among the code's figures."""
    (old_metadata, old_rows), (new_metadata, new_rows) = old, new
    pool = {}
    unpaired_old = []
    for row in old_rows:
        if row.figure == "edits_per_second":
            continue
        key = pairing_key(row, old_metadata)
        if key[0] is None:
            unpaired_old.append(row)
        else:
            pool.setdefault(key, []).append(row)
    # The rows of one recording, figure and build, by structure: the other
    # structures of the same rounds or passes.
    def siblings(rows: list, metadata: dict) -> dict:
        groups = {}
        for row in rows:
            key = pairing_key(row, metadata)
            groups.setdefault(key[:1] + key[2:], {}).setdefault(row.structure, row)
        return groups

    old_siblings, new_siblings = siblings(old_rows, old_metadata), siblings(new_rows, new_metadata)
    paired = []  # (old row, new row, verdict), or (None, new row, None)
    for row in new_rows:
        if row.figure == "edits_per_second":
            continue
        key = pairing_key(row, new_metadata)
        before = pool.get(key, []).pop(0) if key[0] is not None and pool.get(key) else None
        if before is None:
            paired.append((None, row, None))
            continue
        group = key[:1] + key[2:]
        others = other_series(before, row, old_siblings.get(group, {}), new_siblings.get(group, {}))
        paired.append((before, row, verdict(before, row, floor_series(before), floor_series(row), others)))
    tested = [index for index, (before, row, result) in enumerate(paired)
              if result is not None and result.p is not None and row.recording != START_UP]
    adjusted = dict(zip(tested, holm([paired[index][2].p for index in tested])))

    # When a program that does nothing changed its time, the machine
    # differs; a structure whose instruction count did not change did the
    # same work. A time of such a structure that moved then is the machine's:
    # the host's memory moves every structure that waits on it, each by its
    # own share, which no floor or other structure of the rounds cancels.
    machine_differs = any(row.recording == START_UP and row.figure == "wall_ms" and result is not None and
                          result.moved for _, row, result in paired)
    same_work = {work_key(row) for _, row, result in paired
                 if result is not None and row.figure == "instructions" and not result.big}

    lines = []
    summary = {}
    moved = counted = 0
    machine = []
    machines_times = 0
    for index, (before, row, result) in enumerate(paired):
        if result is None:
            lines.append([row.recording, structure_label(row), figure_label(row), "-", format_figure(row), "new", "", ""])
            continue
        p = adjusted.get(index, result.p)
        moves = result.big and p < ALPHA if index in adjusted else result.moved
        mark = ""
        if row.recording == START_UP:
            if moves:
                mark = "machine"
                machine.append(f"{figure_label(row)} {number(result.change * 100, '+.1f')}%")
        elif moves and machine_differs and row.figure in ("ns_per_edit", "wall_ms") and work_key(row) in same_work:
            mark = "machine"
            machines_times += 1
        else:
            counted += 1
            if moves:
                moved += 1
                # By the change the verdict was made on: for a time its ratio
                # to the floor, which may go up while the time itself went down.
                mark = "slower" if result.change > 0 else "faster"
            tally = summary.setdefault(structure_label(row), {"logs": [], "moved": 0, "slower": 0})
            if before.value > 0 and row.value > 0:
                tally["logs"].append(math.log(row.value / before.value))
            tally["moved"] += moves
            tally["slower"] += mark == "slower"
        lines.append([row.recording, structure_label(row), figure_label(row), format_figure(before), format_figure(row),
                      number(result.change * 100, "+.1f") + "%", "-" if p is None else f"{p:.3f}", mark])
    gone = unpaired_old + [row for rows in pool.values() for row in rows]
    for row in gone:
        lines.append([row.recording, structure_label(row), figure_label(row), format_figure(row), "-", "gone", "", ""])
    header = ["recording", "structure", "figure", "old", "new", "change", "p", "moved"]
    shares = ", ".join(f"{MIN_CHANGE[figure] * 100:g}% in {figure}" for figure in MIN_CHANGE)
    text = [f"Against {name}: {moved} of {counted} figures moved (Mann-Whitney U p < {ALPHA}, Holm-adjusted over "
            f"the {len(tested)} tested, and at least {shares}); recordings paired by content; times judged by their "
            "ratio to their floor (gap, and for gap gap-careful) in each round or pass, `change` being that ratio's, "
            "so that the machine's speed cancels, and moved only when they moved as much against every other "
            "structure of the same rounds (p the largest of those tests')"]
    text += differences(old_metadata, new_metadata)
    if machine:
        text.append(f"  start-up differs: a program that does nothing moved ({', '.join(machine)}); whole-process "
                    "figures carry that, their ratios to the floor do not")
    if machines_times:
        text.append(f"  {machines_times} time{'s' if machines_times > 1 else ''} moved while the machine differed and "
                    "the structure's instruction count did not (the same work): marked machine, not counted")
    text.append(render(Table("", header, lines, 3)).lstrip("\n"))
    text.append("")
    text.append("Per structure: geometric mean of new over old, figures moved")
    for label, tally in summary.items():
        mean = math.exp(sum(tally["logs"]) / len(tally["logs"])) if tally["logs"] else None
        text.append(f"  {printable(label)}: x{number(mean, '.3f')} over {len(tally['logs'])} figures, "
                    f"{tally['moved']} moved ({tally['slower']} slower)")
    return "\n".join(text)


def figure_label(row: Row) -> str:
    return row.figure if row.history is None else f"{row.figure} K={row.history}"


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


def gnuplot_text(text: str) -> str:
    """A single-quoted gnuplot string: printable, its quotes doubled."""
    return "'" + printable(text).replace("'", "''") + "'"


def caption(metadata: dict) -> str:
    """Where the figures come from: the recordings' folder, commit and date."""
    paths = [str(about.get("path", "")) for about in metadata.get("recordings", {}).values() if about.get("path")]
    try:
        folder = os.path.commonpath([os.path.dirname(path) for path in paths]) if paths else ""
    except ValueError:
        folder = ""
    commit = str(metadata.get("commit", ""))[:12] + (" with changes" if metadata.get("dirty") else "")
    return f"recordings {folder or '-'}; commit {commit or '-'}; {metadata.get('date', '')}"


def plot(rows: list, path: Path, metadata: Optional[dict] = None) -> None:
    """ns per edit, structures side by side for each recording, on a log
    scale with bars from the quartiles, and below it the ratio to gap; drawn
    by gnuplot into a PNG. Raises OSError, RuntimeError or OutputRefused."""
    gnuplot = shutil.which("gnuplot")
    if gnuplot is None:
        raise RuntimeError("gnuplot is missing (apt-get install gnuplot-nox)")
    chosen = [row for row in rows if row.figure == "ns_per_edit"]
    recordings = list(dict.fromkeys(row.recording for row in chosen))
    labels = list(dict.fromkeys(structure_label(row) for row in chosen))
    cells = {(row.recording, structure_label(row)): row for row in chosen}
    with tempfile.TemporaryDirectory(prefix="replay-plot-") as scratch:
        data = Path(scratch) / "ns.dat"
        # Three columns per structure: median, lower and upper quartile, then
        # the ratio. Recording and structure names are made of letters,
        # digits, '-', '_', '@', and a compiler's '[+._]' by the time they
        # get here.
        lines = ["# recording " + " ".join(f"{label} low high ratio" for label in labels)]
        for recording in recordings:
            values = []
            for label in labels:
                row = cells.get((recording, label))
                if row is None:
                    values += ["NaN"] * 4
                else:
                    values += [f"{row.value:.3f}", f"{row.low:.3f}", f"{row.high:.3f}",
                               "NaN" if row.ratio_to_gap is None else f"{row.ratio_to_gap:.4f}"]
            lines.append(f'"{recording}" ' + " ".join(values))
        data.write_text("\n".join(lines) + "\n")
        script = Path(scratch) / "plot.gp"
        colours = ["#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d", "#666666",
                   "#1f78b4", "#b2df8a", "#fb9a99", "#cab2d6"]

        def columns(first: int, errors: bool) -> str:
            return ", ".join(
                f"'{data}' using {first + 4 * index}" + (f":{first + 4 * index + 1}:{first + 4 * index + 2}" if errors
                                                         else "")
                + f":xtic(1) title '{label}' linecolor rgb '{colours[index % len(colours)]}'"
                for index, label in enumerate(labels))
        width = max(640, 120 * len(recordings) * max(1, len(labels)) // 3)
        script.write_text("\n".join([
            f"set terminal pngcairo size {width},860 font 'sans,10'",
            f"set output '{Path(scratch) / 'plot.png'}'",
            "set termoption noenhanced",
            "set multiplot layout 2,1 margins 0.08,0.85,0.1,0.95 spacing 0,0.08",
            "set style data histograms",
            f"set xrange [-0.6:{len(recordings) - 0.4}]",
            "set style fill solid 0.85 border -1",
            "set logscale y",
            "set grid ytics mytics",
            "set key outside right top",
            "set yrange [*:*]",
            "set title 'ns per edit, in process (median, bars from the quartiles; lower is faster)'",
            "set style histogram errorbars gap 1 lw 1",
            "set ylabel 'ns per edit (log scale)'",
            f"plot {columns(2, True)}",
            "set title 'ratio to gap, in process (1 = the gap buffer)'",
            "set style histogram clustered gap 1",
            "set ylabel 'x gap (log scale)'",
            "set yrange [0.5:*]",
            f"set label 1 {gnuplot_text(caption(metadata or {}))} at screen 0.01,0.015 font 'sans,9'",
            f"plot {columns(5, False)}",
            "unset multiplot",
        ]) + "\n")
        result = subprocess.run([gnuplot, str(script)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"gnuplot failed: {result.stdout.strip().splitlines()[-1:] or result.returncode}")
        # Drawn inside the scratch folder, so that the target's name never
        # reaches gnuplot's command language.
        write_bytes(path, (Path(scratch) / "plot.png").read_bytes())
