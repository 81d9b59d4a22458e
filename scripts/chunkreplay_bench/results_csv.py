"""The results as CSV, one line per figure, each carrying the run's metadata."""

import csv
import io
from dataclasses import asdict, fields
from typing import Optional

from .rows import Row


# Lists, in the JSON only.
CSV_LEFT_OUT = ("samples", "round_ratios", "round_ratios_careful", "process_rounds")
CSV_METADATA = ("commit", "dirty", "compiler", "flags", "build_type", "cpu", "cores", "kernel", "date")


# With --compare, each figure's comparison beside it.
CSV_COMPARISON = ("old", "median_change", "floor_change", "p", "verdict")


def to_csv(metadata: dict, rows: list, comparison: Optional[dict] = None) -> str:
    """One line per row, each carrying the run's metadata and its recording's
    hash, edits and length, so that any line read alone says where it came from."""
    own = [column.name for column in fields(Row) if column.name not in CSV_LEFT_OUT]
    # The row's own compiler column holds the command: the version is beside it.
    columns = own + ["sha256", "edits", "length"] + [
        "compiler_version" if name == "compiler" else name for name in CSV_METADATA]
    compared = {}
    if comparison is not None:
        columns += [f"compared_{name}" for name in CSV_COMPARISON]
        compared = {figure_key(entry): entry for entry in comparison["figures"] if entry["new"] is not None}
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
        if comparison is not None:
            entry = compared.get(row.key(), {})
            line += [entry.get(name) for name in CSV_COMPARISON]
        writer.writerow(["" if value is None else value for value in line])
    return out.getvalue()


def figure_key(entry: dict) -> tuple:
    """A compared figure's key, as Row.key() gives it."""
    return tuple(entry[name] for name in ("recording", "structure", "allocator", "build", "compiler", "figure",
                                          "history"))


def compiler_version(metadata: dict, row: Row) -> str:
    """The version of the compiler that built the row's program."""
    own = metadata.get("compilers", {}).get(row.compiler) if row.compiler else None
    return own.get("version", "") if isinstance(own, dict) else metadata.get("compiler", "")
