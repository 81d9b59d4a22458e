"""A run's report as one folder readable offline: index.html, its style
inline, beside it the pictures it shows as PNG files, and nothing loaded from
anywhere else (no script at all).

The results document is read as hostile: every text from it reaches the page
through html.escape and the pictures' labels through matplotlib with its
mathematics parser off; rows that are not well formed are left out; the
report's own file names never come from the document.

    python3 -m chunkreplay_bench.html_report RUN.json OUTDIR
"""

import argparse
import html
import json
import math
import os
import re
import stat
import sys
import tempfile
from pathlib import Path
from typing import Callable, Iterable, Mapping, Optional

# A results file read back: far above what a run writes, far below what
# would exhaust the reader.
MAX_DOCUMENT_BYTES = 256 << 20
MAX_TEXT = 4096
MAX_LABEL = 200
FLOORS = ("gap", "gap-careful")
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
DRAWN_LIMIT = 1e30
MAX_PANELS = 24
VERDICT_COLOURS = {"slower": "#c0392b", "faster": "#1e8449"}
COLOURS = ("#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d", "#666666", "#1f78b4",
           "#b2df8a", "#fb9a99", "#cab2d6", "#6a3d9a", "#b15928", "#17becf", "#bcbd22", "#000000", "#ff7f00")

STYLE = """
body { font-family: sans-serif; margin: 1.5em auto; max-width: 90em; padding: 0 1em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 2em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1em; }
table { border-collapse: collapse; margin: 0.5em 0 1em; font-size: 0.85em; }
th, td { border: 1px solid #ddd; padding: 0.15em 0.5em; text-align: right; }
th { background: #f2f2f2; } td.name, th.name { text-align: left; }
tr.slower td { background: #fbe3e0; } tr.faster td { background: #e2f4e6; }
img { max-width: 100%; display: block; margin: 0.5em 0 1em; }
.warning { color: #8a4b00; } code { overflow-wrap: anywhere; } nav a { margin-right: 1em; }
"""


class ReportError(Exception):
    pass


# ---------------------------------------------------------------------------
# The document, read and taken apart


def printable(text: str) -> str:
    return "".join(char if char.isprintable() else f"\\x{ord(char):02x}" for char in text)


def text_of(value, limit: int = MAX_LABEL) -> str:
    """Any value from the document as one bounded line of printable text."""
    text = value if isinstance(value, str) else json.dumps(value, default=str)
    text = printable(text)
    return text if len(text) <= limit else text[: limit - 1] + "\u2026"


def escaped(value, limit: int = MAX_LABEL) -> str:
    return html.escape(text_of(value, limit), quote=True)


def is_number(value) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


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
    """A results file as a dict: a regular file of bounded size holding one
    JSON object with finite numbers. Raises ReportError with one line."""
    shown = printable(str(path))
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY)
    except OSError as error:
        raise ReportError(f"{shown}: cannot read: {error.strerror}") from None
    with os.fdopen(descriptor, "rb") as stream:
        if not stat.S_ISREG(os.fstat(descriptor).st_mode):
            raise ReportError(f"{shown}: not a regular file")
        data = stream.read(MAX_DOCUMENT_BYTES + 1)
    if len(data) > MAX_DOCUMENT_BYTES:
        raise ReportError(f"{shown}: larger than a results file is ({MAX_DOCUMENT_BYTES >> 20} MiB)")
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


# ---------------------------------------------------------------------------
# Pictures


def pyplot():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def shown(text) -> str:
    """A text from the document as a picture's label: printable, and its
    dollar signs escaped so that matplotlib never reads it as mathematics."""
    return text_of(text).replace("$", r"\$")


class Pictures:
    """The report's picture files, named by their order alone, and one colour
    per name across all of them."""

    def __init__(self, folder: Path) -> None:
        self.folder = folder
        self.count = 0
        self.colours = {}

    def colour(self, name: str) -> str:
        return self.colours.setdefault(name, COLOURS[len(self.colours) % len(COLOURS)])

    def save(self, figure) -> str:
        self.count += 1
        name = f"figure-{self.count:02d}.png"
        figure.savefig(self.folder / name, dpi=90, bbox_inches="tight")
        pyplot().close(figure)
        return name


def bars(axes, colour: Callable, groups: list, series: Mapping, title: str, ylabel: str, log: bool = True,
         base: float = 0.0) -> None:
    """Grouped bars, one group per name of `groups`, one bar per series,
    each value (median, low, high) or None; error bars from low to high.
    With a base (1 for a ratio), each bar stands from there up or down."""
    width = 0.8 / max(1, len(series))
    # A figure beyond any a run measures (a damaged file) is in the table,
    # not drawn.
    series = {name: [point if point is not None and abs(point[0]) < DRAWN_LIMIT else None for point in points]
              for name, points in series.items()}
    every = [value for points in series.values() for point in points if point for value in point if value is not None]
    log = log and bool(every) and min(every) > 0
    for index, (name, points) in enumerate(series.items()):
        xs, heights, below, above = [], [], [], []
        for position, point in enumerate(points):
            if point is None:
                continue
            value, low, high = point
            xs.append(position - 0.4 + width * (index + 0.5))
            heights.append(value)
            below.append(max(0.0, value - low) if low is not None else 0.0)
            above.append(max(0.0, high - value) if high is not None else 0.0)
        error = [below, above] if any(below) or any(above) else None
        axes.bar(xs, [height - base for height in heights], width, bottom=base, yerr=error, label=shown(name),
                 color=colour(name), capsize=2)
    if base:
        axes.axhline(base, color="#444", linewidth=0.8)
    axes.set_xticks(range(len(groups)))
    axes.set_xticklabels([shown(group) for group in groups], rotation=30 if len(groups) > 4 else 0, ha="right" if len(groups) > 4 else "center")
    if log:
        axes.set_yscale("log")
    axes.set_title(shown(title))
    axes.set_ylabel(ylabel + (" (log scale)" if log else ""))
    axes.grid(axis="y", alpha=0.3)
    if series:
        axes.legend(fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1.0))


def figure_for(columns: int = 1, rows: int = 1, width: float = 11, height: float = 4.2):
    plt = pyplot()
    figure, axes = plt.subplots(rows, columns, figsize=(width, height * rows), squeeze=False)
    return figure, [axis for line in axes for axis in line]


def value_chart(pictures: Pictures, rows: list, unit: str, scale: float, title: str) -> str:
    recordings = ordered(text_of(row["recording"]) for row in rows)
    labels = ordered(label(row) for row in rows)
    cells = {(text_of(row["recording"]), label(row)): row for row in rows}
    series = {}
    for name in labels:
        points = []
        for recording in recordings:
            row = cells.get((recording, name))
            points.append(None if row is None else tuple(
                None if row[key] is None else row[key] / scale for key in ("value", "low", "high")))
        series[name] = points
    figure, (axes,) = figure_for(width=max(8, min(24, 1.2 * len(recordings) * max(1, len(labels)) / 3 + 5)))
    bars(axes, pictures.colour, recordings, series, title, unit)
    return pictures.save(figure)


def ratio_chart(pictures: Pictures, rows: list, title: str) -> Optional[str]:
    recordings = ordered(text_of(row["recording"]) for row in rows)
    labels = ordered(label(row) for row in rows)
    cells = {(text_of(row["recording"]), label(row)): row for row in rows}
    present = [(key, name) for key, name in RATIO_FIELDS if any(row[key] is not None for row in rows)]
    if not present:
        return None
    figure, axes = figure_for(rows=len(present), width=max(8, min(24, 1.2 * len(recordings) * len(labels) / 3 + 5)))
    for axis, (key, name) in zip(axes, present):
        series = {structure: [None if cells.get((recording, structure)) is None or
                              cells[(recording, structure)][key] is None else
                              (cells[(recording, structure)][key], None, None) for recording in recordings]
                  for structure in labels}
        bars(axis, pictures.colour, recordings, series, f"{title}: {name} (1 = that gap buffer)", name, base=1.0)
    return pictures.save(figure)


def panels(items: list) -> list:
    """Items a picture each of at most MAX_PANELS, so that no picture grows
    past what a page shows (or matplotlib draws)."""
    return [items[start:start + MAX_PANELS] for start in range(0, len(items), MAX_PANELS)]


def distribution_charts(pictures: Pictures, rows: list, unit: str, scale: float, title: str) -> list:
    """The samples of each structure on each recording, a box each."""
    recordings = ordered(text_of(row["recording"]) for row in rows if len(row["samples"]) > 1)
    return [distribution_chart(pictures, rows, part, unit, scale, title) for part in panels(recordings)]


def distribution_chart(pictures: Pictures, rows: list, recordings: list, unit: str, scale: float, title: str) -> str:
    figure, axes = figure_for(rows=len(recordings), height=2.8)
    for axis, recording in zip(axes, recordings):
        chosen = [row for row in rows if text_of(row["recording"]) == recording and row["samples"]]
        data = [[value / scale for value in row["samples"]] for row in chosen]
        axis.boxplot(data, vert=False, whis=(0, 100), widths=0.6)
        axis.set_yticks(range(1, len(chosen) + 1))
        axis.set_yticklabels([shown(label(row)) for row in chosen])
        if all(value > 0 for values in data for value in values):
            axis.set_xscale("log")
        axis.set_title(shown(f"{title}: {recording}"))
        axis.set_xlabel(unit)
        axis.grid(axis="x", alpha=0.3)
    figure.tight_layout()
    return pictures.save(figure)


# ---------------------------------------------------------------------------
# Page parts


def table(header: list, lines: list, left: int = 2, classes: Optional[list] = None, css: str = "figures") -> str:
    """A table whose first `left` columns are names; every cell escaped here."""
    head = "".join(f'<th class="name">{escaped(cell)}</th>' if index < left else f"<th>{escaped(cell)}</th>"
                   for index, cell in enumerate(header))
    body = []
    for number_, line in enumerate(lines):
        kind = classes[number_] if classes else ""
        cells = "".join(f'<td class="name">{escaped(cell, MAX_TEXT)}</td>' if index < left else
                        f"<td>{escaped(cell, MAX_TEXT)}</td>" for index, cell in enumerate(line))
        body.append(f'<tr class="{escaped(kind)}">{cells}</tr>' if kind else f"<tr>{cells}</tr>")
    return f'<table class="{css}"><thead><tr>{head}</tr></thead><tbody>{"".join(body)}</tbody></table>'


def picture(name: Optional[str], alt: str) -> str:
    return f'<img src="{html.escape(name)}" alt="{escaped(alt)}">' if name else ""


def section(identifier: str, heading: str, parts: list) -> str:
    return f'<section id="{identifier}"><h2>{html.escape(heading)}</h2>{"".join(parts)}</section>'


def ratio_cells(row: dict) -> list:
    return [number(row[key]) for key, _ in RATIO_FIELDS]


def figure_table(rows: list, unit: str, scale: float) -> str:
    header = ["recording", "structure", "program", f"median {unit}", "low", "high", "minimum", "runs", "x gap",
              "x gap-careful"]
    lines = [[row["recording"], label(row), row["program"] or "-"] +
             [number(None if row[key] is None else row[key] / scale) for key in ("value", "low", "high", "minimum")] +
             [number(row["runs"], 0)] + ratio_cells(row) for row in rows]
    return table(header, lines, left=3)


def recordings_section(metadata: Mapping) -> str:
    recordings = metadata.get("recordings")
    if not isinstance(recordings, dict) or not recordings:
        return ""
    parts = []
    for name, about in recordings.items():
        if not isinstance(about, dict):
            continue
        lines = [[key, about[key]] for key in ("path", "sha256", "edits", "length", "structures") if key in about]
        description = about.get("description")
        if isinstance(description, dict):
            patches = description.get("patches")
            single = [description.get(key) for key in ("singleCharacterInserts", "singleCharacterDeletes")]
            if is_number(patches) and patches > 0 and all(is_number(count) for count in single):
                lines.append(["typing (one-character edits)", f"{100 * sum(single) / patches:.1f}%"])
            lines += [[key, value] for key, value in description.items()]
        parts.append(f"<h3>{escaped(name)}</h3>" + table(["what", "value"], lines, left=1, css="recording"))
    return section("recordings", "Recordings", parts)


def kind_sections(rows: list, pictures: Pictures) -> list:
    sections = []
    for identifier, heading, figure, unit, scale in KINDS:
        chosen = base_rows(rows, figure)
        if not chosen:
            continue
        parts = [figure_table(chosen, unit, scale), picture(value_chart(pictures, chosen, unit, scale, heading),
                                                             heading)]
        sections.append(section(identifier, heading, parts))
    return sections


def ratios_section(rows: list, pictures: Pictures) -> str:
    parts = []
    for _, heading, figure, _, _ in KINDS:
        chosen = [row for row in base_rows(rows, figure) if row["ratio_to_gap"] is not None or
                  row["ratio_to_gap_careful"] is not None]
        if not chosen:
            continue
        parts.append(f"<h3>{html.escape(heading)}</h3>")
        parts.append(table(["recording", "structure", "x gap", "x gap-careful"],
                           [[row["recording"], label(row)] + ratio_cells(row) for row in chosen]))
        parts.append(picture(ratio_chart(pictures, chosen, heading), f"{heading}, ratios to the gap buffers"))
    return section("ratios", "Ratios to the gap buffers", parts) if parts else ""


def distributions_section(rows: list, pictures: Pictures) -> str:
    parts = []
    for _, heading, figure, unit, scale in KINDS:
        chosen = [row for row in base_rows(rows, figure) if len(row["samples"]) > 1]
        if not chosen:
            continue
        quartiles = []
        for row in chosen:
            values = sorted(value / scale for value in row["samples"])
            quartiles.append([row["recording"], label(row), number(len(values), 0), number(values[0]),
                              number(quantile(values, 0.25)), number(quantile(values, 0.5)),
                              number(quantile(values, 0.75)), number(values[-1])])
        parts.append(f"<h3>{html.escape(heading)}</h3>")
        parts.append(table(["recording", "structure", "samples", "least", "lower quartile", "median",
                            "upper quartile", "most"], quartiles))
        parts += [picture(name, f"{heading}, every sample")
                  for name in distribution_charts(pictures, chosen, unit, scale, heading)]
    return section("distributions", "Distributions of the rounds", parts) if parts else ""


def quantile(ordered_values: list, share: float) -> float:
    """Linear between the closest ranks, as numpy's default; for a table's
    description only, never a test."""
    position = share * (len(ordered_values) - 1)
    below = math.floor(position)
    above = min(below + 1, len(ordered_values) - 1)
    return ordered_values[below] + (ordered_values[above] - ordered_values[below]) * (position - below)


def history_section(rows: list, pictures: Pictures) -> str:
    chosen = [row for row in rows if row["figure"] in HISTORY_FIGURES and row["history"] is not None]
    if not chosen:
        return ""
    cells = {(text_of(row["recording"]), label(row), row["history"], row["figure"]): row for row in chosen}
    keys = ordered((text_of(row["recording"]), label(row), row["history"]) for row in chosen)

    def value(key: tuple, figure: str, scale: float = 1.0, digits: int = 2) -> str:
        row = cells.get(key + (figure,))
        return "-" if row is None else number(row["value"] / scale, digits)

    lines = [[recording, structure, number(every, 0), value((recording, structure, every), "history_versions", 1, 0),
              value((recording, structure, every), "history_extra_rss_kib", 1024),
              value((recording, structure, every), "history_ns_per_edit"),
              value((recording, structure, every), "history_slowdown"),
              value((recording, structure, every), "history_read_ns", 1000)]
             for recording, structure, every in keys]
    header = ["recording", "structure", "K", "versions", "+peak MiB", "ns per edit", "x none held", "read one us"]
    drawn = [picture(history_chart(pictures, cells, keys, part), "history: slowdown and memory against K")
             for part in panels(ordered(key[0] for key in keys))]
    return section("history", "The price of keeping history", [table(header, lines)] + drawn)


def history_chart(pictures: Pictures, cells: dict, keys: list, recordings: list) -> str:
    figure, axes = figure_for(columns=2, rows=len(recordings), width=12, height=3.4)
    for index, recording in enumerate(recordings):
        for axis, drawn, scale, name in ((axes[2 * index], "history_slowdown", 1.0, "x none held"),
                                         (axes[2 * index + 1], "history_extra_rss_kib", 1024.0, "+peak MiB")):
            structures = ordered(key[1] for key in keys if key[0] == recording)
            for structure in structures:
                points = sorted((key[2], cells[key + (drawn,)]["value"] / scale) for key in keys
                                if key[:2] == (recording, structure) and key + (drawn,) in cells)
                if points:
                    axis.plot([k for k, _ in points], [v for _, v in points], marker="o", label=shown(structure),
                              color=pictures.colour(structure))
            axis.set_xscale("log")
            axis.set_xlabel("K: the version after every K-th edit held")
            axis.set_title(shown(f"{recording}: {name}"))
            axis.grid(alpha=0.3)
        axes[2 * index + 1].legend(fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1.0))
    figure.tight_layout()
    return pictures.save(figure)


def grouped_section(identifier: str, heading: str, rows: list, pictures: Pictures, key: Callable,
                    keys_name: str) -> str:
    """One table and picture per figure kind, structures across recordings
    grouped by `key` (the compiler, or the allocator and build)."""
    parts = []
    for _, kind, figure, unit, scale in KINDS:
        chosen = [row for row in rows if row["figure"] == figure and row["history"] is None]
        if not chosen:
            continue
        groups = ordered(f"{text_of(row['recording'])} {text_of(row['structure'])}" for row in chosen)
        variants = ordered(key(row) for row in chosen)
        cells = {(f"{text_of(row['recording'])} {text_of(row['structure'])}", key(row)): row for row in chosen}
        series = {variant: [None if cells.get((group, variant)) is None else tuple(
            None if cells[(group, variant)][field] is None else cells[(group, variant)][field] / scale
            for field in ("value", "low", "high")) for group in groups] for variant in variants}
        figure_, (axes,) = figure_for(width=max(8, min(24, 0.5 * len(groups) * len(variants) + 5)))
        bars(axes, pictures.colour, groups, series, f"{kind}, by {keys_name}", unit)
        parts.append(f"<h3>{html.escape(kind)}</h3>")
        parts.append(table(["recording", "structure", keys_name, f"median {unit}", "x gap", "x gap-careful"],
                           [[row["recording"], row["structure"], key(row), number(row["value"] / scale)] +
                            ratio_cells(row) for row in chosen], left=3))
        parts.append(picture(pictures.save(figure_), f"{kind} by {keys_name}"))
    return section(identifier, heading, parts) if parts else ""


def compilers_section(rows: list, pictures: Pictures) -> str:
    chosen = [row for row in rows if row["compiler"] and not is_variant(row)]
    return grouped_section("compilers", "Compilers: each ratio against the same compiler's gap buffers", chosen,
                           pictures, lambda row: text_of(row["compiler"]), "compiler") if chosen else ""


def allocators_section(rows: list, pictures: Pictures) -> str:
    variants = [row for row in rows if is_variant(row)]
    if not variants:
        return ""
    shown = {(row["recording"], row["structure"], row["compiler"]) for row in variants}
    reference = [row for row in rows if not is_variant(row) and
                 (row["recording"], row["structure"], row["compiler"]) in shown]
    return grouped_section("allocators", "Allocators: the chunk zipper under each", reference + variants, pictures,
                           lambda row: text_of(f"{row['build']}@{row['allocator']}" +
                                           (f"[{row['compiler']}]" if row["compiler"] else "")), "build@allocator")


COMPARISON_FIELDS = ("recording", "structure", "figure", "old", "new", "change", "p", "verdict")


def comparison_cell(field: str, value) -> str:
    if field == "change" and is_number(value):
        return f"{value * 100:+.1f}%"
    if field == "p" and is_number(value):
        return f"{value:.3f}"
    if is_number(value):
        return number(value)
    return "-" if value is None else text_of(value)


def comparison_section(comparison: list, pictures: Pictures, against: str = "") -> str:
    entries = [entry for entry in comparison if isinstance(entry, dict)]
    if not entries:
        return ""
    verdicts = [text_of(entry.get("verdict", "")) for entry in entries]
    lines = [[comparison_cell(field, entry.get(field)) for field in COMPARISON_FIELDS] for entry in entries]
    counts = {}
    for verdict in verdicts:
        counts[verdict or "-"] = counts.get(verdict or "-", 0) + 1
    summary = ", ".join(f"{count} {verdict}" for verdict, count in counts.items())
    parts = [f"<p>{escaped(('Against ' + text_of(against) + ': ') if against else '')}{escaped(summary)}</p>",
             table(list(COMPARISON_FIELDS), lines, left=3, classes=verdicts)]
    charted = [(entry, verdict) for entry, verdict in zip(entries, verdicts) if is_number(entry.get("change"))]
    if charted:
        figure, (axes,) = figure_for(width=10, height=max(2.5, 0.22 * len(charted) + 1))
        names = [shown(f"{text_of(entry.get('recording'))} {text_of(entry.get('structure'))} "
                       f"{text_of(entry.get('figure'))}") for entry, _ in charted]
        changes = [entry["change"] * 100 for entry, _ in charted]
        axes.barh(range(len(charted)), changes, color=[VERDICT_COLOURS.get(verdict, "#999999")
                                                       for _, verdict in charted])
        axes.set_yticks(range(len(charted)))
        axes.set_yticklabels(names, fontsize="small")
        axes.invert_yaxis()
        axes.axvline(0, color="#444", linewidth=0.8)
        axes.set_xlabel("change, per cent (red: slower, green: faster, grey: not moved or undecided)")
        axes.set_title("Comparison with the earlier run")
        axes.grid(axis="x", alpha=0.3)
        parts.append(picture(pictures.save(figure), "comparison: each figure's change"))
    return section("comparison", "Comparison", parts)


def warnings_section(lines: list) -> str:
    if not lines:
        return ""
    items = "".join(f'<li class="warning">{escaped(line, MAX_TEXT)}</li>' for line in lines)
    return section("warnings", "Noise warnings", [f"<ul>{items}</ul>"])


def machine_section(metadata: Mapping, skipped) -> str:
    lines = [[key, value] for key, value in metadata.items() if key != "recordings"]
    parts = [table(["what", "value"], lines, left=1, css="machine")]
    if isinstance(skipped, list) and skipped:
        parts.append("<h3>Skipped</h3><ul>" + "".join(f"<li>{escaped(entry, MAX_TEXT)}</li>" for entry in skipped)
                     + "</ul>")
    return section("machine", "The machine and the build", parts)


def page(title: str, intro: str, sections: list) -> str:
    # The sections' ids and headings are the report's own, never the document's.
    links = "".join(f'<a href="#{identifier}">{heading}</a>' for identifier, heading in
                    (re.match(r'<section id="([^"]+)"><h2>(.*?)</h2>', part).groups() for part in sections))
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; "
            "style-src 'unsafe-inline'\">"
            f"<title>{escaped(title)}</title><style>{STYLE}</style></head><body>"
            f"<h1>{escaped(title)}</h1>{intro}<nav>{links}</nav>{''.join(sections)}</body></html>\n")


# ---------------------------------------------------------------------------
# The report


def prepare(folder: Path) -> Path:
    """The report's folder, made if missing; refused when it is a link or
    something other than a folder."""
    folder = Path(folder)
    if folder.is_symlink() or (folder.exists() and not folder.is_dir()):
        raise ReportError(f"{printable(str(folder))}: not a folder to write a report into")
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise ReportError(f"{printable(str(folder))}: cannot make the report's folder: {error.strerror}") from None
    return folder


def replace_file(target: Path, text: str) -> None:
    """Writes `target` whole or not at all, never through a link, with the
    permissions a new file gets."""
    target = Path(target)
    if target.is_symlink() or (target.exists() and not target.is_file()):
        raise ReportError(f"{printable(str(target))}: exists and is not a regular file")
    handle, scratch = tempfile.mkstemp(prefix=f".{target.stem[:20]}-", suffix=target.suffix, dir=target.parent)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as stream:
            stream.write(text)
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(scratch, 0o666 & ~mask)
        os.replace(scratch, target)
    except BaseException:
        Path(scratch).unlink(missing_ok=True)
        raise


def write_page(folder: Path, text: str) -> Path:
    target = Path(folder) / "index.html"
    replace_file(target, text)
    return target


def intro_of(metadata: Mapping) -> str:
    commit = text_of(metadata.get("commit", "-"))[:12] + (" with changes" if metadata.get("dirty") else "")
    facts = [("commit", commit), ("date", metadata.get("date", "-")), ("compiler", metadata.get("compiler", "-")),
             ("machine", metadata.get("cpu", "-")), ("command", metadata.get("command", "-"))]
    return "<p>" + "<br>".join(f"{html.escape(name)}: <code>{escaped(value, MAX_TEXT)}</code>"
                               for name, value in facts) + "</p>"


def write_report(document: Mapping, folder: Path, comparison: Optional[list] = None,
                 warnings: Optional[list] = None, against: str = "",
                 scales: Optional[Mapping] = None) -> Path:
    """Writes folder/index.html and its pictures from a results document and
    returns the page's path.

    comparison: rows {recording, structure, figure, old, new, change, p,
    verdict} (change a fraction, +0.05 for 5% more; old and new numbers or
    texts), by default the document's "comparison" (a list, or an object
    with "rows"). warnings: lines to show beside the report's own noise
    warnings, by default the document's "warnings". against: the earlier
    run's name. scales: {name: {K: recording}} for a scan over document size
    (scale.scale_chart), each K a recording of the run. Raises ReportError."""
    folder = prepare(folder)
    metadata = document.get("metadata") if isinstance(document.get("metadata"), dict) else {}
    rows = rows_of(document)
    if comparison is None:
        carried = document.get("comparison")
        comparison = carried.get("rows") if isinstance(carried, dict) else carried
        if isinstance(carried, dict) and not against:
            against = text_of(carried.get("against", ""))
    if warnings is None:
        warnings = document.get("warnings")
    lines = [text_of(line, MAX_TEXT) for line in (warnings if isinstance(warnings, list) else [])]
    lines += noise_warnings(rows)
    pictures = Pictures(folder)
    sections = [recordings_section(metadata), warnings_section(lines)]
    sections += kind_sections(rows, pictures)
    sections += [ratios_section(rows, pictures), distributions_section(rows, pictures),
                 history_section(rows, pictures), compilers_section(rows, pictures),
                 allocators_section(rows, pictures)]
    if scales:
        from . import scale
        sections.append(scale.scale_section(rows, metadata, scales, pictures))
    sections += [comparison_section(comparison if isinstance(comparison, list) else [], pictures, against),
                 machine_section(metadata, document.get("skipped"))]
    return write_page(folder, page("Benchmark report", intro_of(metadata), [part for part in sections if part]))


def main(arguments: Optional[list] = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m chunkreplay_bench.html_report",
                                     description="Writes a run's HTML report (OUTDIR/index.html and its pictures) "
                                                 "from its results file alone.")
    parser.add_argument("results", type=Path, help="a results file written by --json")
    parser.add_argument("folder", type=Path, help="the report's folder, made if missing")
    options = parser.parse_args(arguments)
    try:
        page_path = write_report(read_document(options.results), options.folder)
    except (ReportError, OSError) as error:
        message = str(error) if isinstance(error, ReportError) else f"cannot write the report: {error}"
        print(f"html_report: {printable(message)}", file=sys.stderr)
        return 1
    print(page_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
