"""The results file as JSON: written by a run, read back by --compare as
hostile input."""

import json
import math
import os
import stat
from dataclasses import asdict
from pathlib import Path
from typing import Optional

from .errors import ResultsError, printable
from .rows import MAX_HISTORY, Row


FORMAT = "chunkreplay-bench/1"
# The published form of a results file, whose $id is FORMAT.
SCHEMA = Path(__file__).with_name("results.schema.json")


# The rounds a row keeps in the file: enough for the U test over the
# processes' medians and for the per-round series, far fewer than the 20,000
# rounds a short recording makes.
MAX_KEPT_ROUNDS = 1000


def kept_rounds(counts: list, total: int) -> list:
    """The indices of the rounds kept, evenly spaced within each process's
    own (so that every process keeps its median's share), the same for every
    row of one run, whose rounds pair by index."""
    counts = list(counts) or [total]
    if total <= MAX_KEPT_ROUNDS or sum(counts) != total:
        return list(range(total))
    each = max(2, MAX_KEPT_ROUNDS // len(counts))
    kept, start = [], 0
    for count in counts:
        take = min(count, each)
        kept += [start + (position * count) // take for position in range(take)]
        start += count
    return kept


def stored(row: Row) -> dict:
    """The row as the file holds it: its figures from every round, its
    series thinned to MAX_KEPT_ROUNDS."""
    entry = asdict(row)
    kept = kept_rounds(row.process_rounds, len(row.samples))
    if len(kept) < len(row.samples):
        for name in ("samples", "round_ratios", "round_ratios_careful"):
            if len(entry[name]) == len(row.samples):
                entry[name] = [entry[name][index] for index in kept]
        if row.process_rounds:
            bounds, start = [], 0
            for count in row.process_rounds:
                bounds.append(sum(1 for index in kept if start <= index < start + count))
                start += count
            entry["process_rounds"] = bounds
    return entry


def to_json(metadata: dict, rows: list, skipped: list, hyperfine: Optional[list] = None,
            comparison: Optional[dict] = None) -> str:
    """The run as one document; `hyperfine` holds hyperfine's own export of
    every round, every run's time in it; `comparison` the figures of
    --compare."""
    document = {"format": FORMAT, "metadata": metadata, "skipped": skipped, "rows": [stored(row) for row in rows],
                "hyperfine": hyperfine or []}
    if comparison is not None:
        document["comparison"] = {key: value for key, value in comparison.items() if key not in ("header", "lines")}
    return json.dumps(document, indent=1, allow_nan=False, default=str) + "\n"


# Bounds on a results file read back: far above what a run writes (a few MB
# with every sample), far below what would hang or exhaust the reader.
MAX_RESULTS_BYTES = 256 << 20
MAX_DIGITS = 30
MAX_NAME = 200
MAX_TEXT = 4096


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
    refusal = schema_refusal(document)
    if refusal is None:
        refusal = duplicate_refusal(rows)
    if refusal is not None:
        raise ResultsError(f"{printable(str(path))}: not a valid {FORMAT} file ({SCHEMA.name}): {refusal}")
    return checked_metadata(document.get("metadata")), rows


def schema_refusal(document: dict) -> Optional[str]:
    """Where and how the document breaks the schema, in one line; None when
    it holds to it."""
    import jsonschema

    schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
    error = jsonschema.exceptions.best_match(jsonschema.Draft202012Validator(schema).iter_errors(document))
    if error is None:
        return None
    where = "/".join(str(part) for part in error.absolute_path) or "the document"
    return printable(f"{where}: {error.message}")[:300]


def duplicate_refusal(rows: list) -> Optional[str]:
    """Two rows of one figure of one structure, build and recording: which of
    them a comparison took would be chance."""
    seen = set()
    for index, row in enumerate(rows):
        if row.key() in seen:
            return printable(f"rows/{index}: a second row of {row.recording} {row.structure} {row.figure}")[:300]
        seen.add(row.key())
    return None
