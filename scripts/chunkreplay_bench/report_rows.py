"""A results document taken apart for a report: read as hostile (a regular
file of bounded size, finite numbers), its rows kept only when each field
read has its type, every text made one bounded printable line."""

import html
import json
from pathlib import Path
from typing import Iterable, Mapping, Optional

from .errors import ResultsError, printable
from .results_json import is_number, read_bounded

MAX_TEXT = 4096
MAX_LABEL = 200
RATIO_FIELDS = (("ratio_to_gap", "x gap"), ("ratio_to_gap_careful", "x gap-careful"))

# The figures that have a section of their own: id, heading, the row's
# figure, the unit shown, the divisor from the row's unit to it.
KINDS = (
    ("in-process", "In process: ns per edit", "ns_per_edit", "ns per edit", 1.0),
    ("whole-process", "Whole process: wall time", "wall_ms", "ms", 1.0),
    ("peak-rss", "Whole process: peak RSS", "peak_rss_kib", "MiB", 1024.0),
    ("instructions", "Whole process: instructions", "instructions", "M instructions", 1e6),
)
HISTORY_FIGURES = ("history_versions", "history_extra_rss_kib", "history_ns_per_edit", "history_slowdown",
                   "history_read_ns")
# A time whose half interquartile range is above this share of its median
# was measured on a busy machine.
NOISY_SHARE = 0.05
NOISY_FIGURES = ("ns_per_edit", "wall_ms")


class ReportError(Exception):
    pass


def text_of(value, limit: int = MAX_LABEL) -> str:
    """Any value from the document as one bounded line of printable text."""
    text = value if isinstance(value, str) else json.dumps(value, default=str)
    text = printable(text)
    return text if len(text) <= limit else text[: limit - 1] + "\u2026"


def escaped(value, limit: int = MAX_LABEL) -> str:
    return html.escape(text_of(value, limit), quote=True)


def number(value, digits: int = 2) -> str:
    """A figure for a table: grouped thousands, never hundreds of digits."""
    if not is_number(value):
        return "-"
    if value != 0 and not 1e-3 <= abs(value) < 1e12:
        return f"{value:.3e}"
    return f"{value:,.{digits}f}"


def reject_constant(name: str):
    raise ValueError(f"{name} is not a number")


def read_document(path: Path) -> dict:
    """A results file as a dict: a regular file of bounded size (read as
    --compare reads one) holding one JSON object with finite numbers. Raises
    ReportError with one line."""
    shown = printable(str(path))
    try:
        data = read_bounded(path)
    except ResultsError as error:
        raise ReportError(str(error)) from None
    try:
        document = json.loads(data.decode("utf-8"), parse_constant=reject_constant)
    except RecursionError:
        raise ReportError(f"{shown}: nested deeper than a results file is") from None
    except (UnicodeDecodeError, ValueError) as error:
        raise ReportError(f"{shown}: not a results file: {text_of(str(error))}") from None
    if not isinstance(document, dict) or not isinstance(document.get("rows"), list):
        raise ReportError(f"{shown}: not a results file (no list of rows)")
    return document


def numbers(values) -> list:
    return [value for value in values if is_number(value)] if isinstance(values, list) else []


def clean_row(entry) -> Optional[dict]:
    """A row with the fields the report reads, each of its type, or None."""
    if not isinstance(entry, dict):
        return None
    names = {key: entry.get(key, default) for key, default in
             (("recording", None), ("structure", None), ("figure", None), ("allocator", "glibc"),
              ("build", "pooled"), ("compiler", ""), ("program", ""), ("unit", ""))}
    if not all(isinstance(value, str) for value in names.values()) or not is_number(entry.get("value")):
        return None
    row = dict(names)
    for key in ("value", "low", "high", "minimum", "runs", "ratio_to_gap", "ratio_to_gap_careful"):
        row[key] = entry.get(key) if is_number(entry.get(key)) else None
    for key in ("samples", "round_ratios", "round_ratios_careful"):
        row[key] = numbers(entry.get(key))
    history = entry.get("history")
    row["history"] = history if isinstance(history, int) and not isinstance(history, bool) and history > 0 else None
    return row


def rows_of(document: Mapping) -> list:
    return [row for row in map(clean_row, document.get("rows") or []) if row is not None]


def is_variant(row: dict) -> bool:
    return row["allocator"] != "glibc" or row["build"] != "pooled"


def label(row: dict) -> str:
    """The structure as the tables name it: chunk-plain@jemalloc[clang++-19]."""
    text = row["structure"]
    if row["build"] != "pooled":
        text += f"-{row['build']}"
    if is_variant(row):
        text += f"@{row['allocator']}"
    if row["compiler"]:
        text += f"[{row['compiler']}]"
    return text_of(text)


def ordered(values: Iterable) -> list:
    return list(dict.fromkeys(values))


def in_order(rows: list) -> list:
    """Each recording's rows together, the recordings and, within each, the
    structures in the order they first come in the document."""
    recordings = {name: index for index, name in enumerate(ordered(row["recording"] for row in rows))}
    structures = {name: index for index, name in enumerate(ordered(row["structure"] for row in rows))}
    return sorted(rows, key=lambda row: (recordings[row["recording"]], structures[row["structure"]]))


def base_rows(rows: list, figure: str) -> list:
    return in_order([row for row in rows if row["figure"] == figure and row["history"] is None and
                     not is_variant(row)])


def noise_warnings(rows: list) -> list:
    """One line per time whose band is wide against its median."""
    lines = []
    for row in rows:
        if row["figure"] in NOISY_FIGURES and row["history"] is None and row["low"] is not None and \
                row["high"] is not None and row["value"] > 0:
            share = (row["high"] - row["low"]) / 2 / row["value"]
            if share > NOISY_SHARE:
                lines.append(f"{text_of(row['recording'])} {label(row)} {row['figure']}: \u00b1{share * 100:.1f}% "
                             "of its median: the machine was busy, run again (pinned) before reading into it")
    return lines
