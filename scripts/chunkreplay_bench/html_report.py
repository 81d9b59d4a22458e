"""A run's report as one folder readable offline: index.html, its style
inline, beside it the pictures it shows as PNG files, and nothing loaded from
anywhere else (no script at all).

The results document is read as hostile (report_rows): every text from it
reaches the page through html.escape and the pictures' labels with their
dollar signs escaped (report_pictures); rows that are not well formed are
left out; the report's own file names never come from the document.

    python3 -m chunkreplay_bench.html_report RUN.json OUTDIR
"""

import argparse
import html
import math
import re
import sys
from pathlib import Path
from typing import Callable, Mapping, Optional

from .errors import OutputRefused
from .outputs import write_text
from .report_pictures import (Pictures, bars, distribution_charts, figure_for, history_chart, panels, ratio_chart,
                              shown, value_chart)
from .report_rows import (HISTORY_FIGURES, KINDS, MAX_TEXT, RATIO_FIELDS, ReportError, base_rows, escaped,
                          is_number, is_variant, label, noise_warnings, number, ordered, printable, read_document,
                          rows_of, text_of)

# The pictures' names (report_pictures.Pictures).
PICTURE = re.compile(r"figure-[0-9]+\.png")
VERDICT_COLOURS = {"slower": "#c0392b", "faster": "#1e8449"}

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
        typing = about.get("typingPatches")
        if isinstance(typing, dict) and is_number(typing.get("patches")) and typing["patches"] > 0 and \
                is_number(typing.get("typing")):
            # Counted per patch as the tables count it: a replacement of one
            # character by one is one typed patch, not two.
            lines.append(["typing (one-character patches)", f"{100 * typing['typing'] / typing['patches']:.1f}%"])
        elif isinstance(description, dict):
            patches = description.get("patches")
            single = [description.get(key) for key in ("singleCharacterInserts", "singleCharacterDeletes")]
            if is_number(patches) and patches > 0 and all(is_number(count) for count in single):
                lines.append(["typing (one-character edits)", f"{100 * sum(single) / patches:.1f}%"])
        if isinstance(description, dict):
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
    # A verdict's kind, without what follows its colon ("undecided: noisy 29%").
    verdicts = [text_of(entry.get("verdict", "")).split(":")[0] for entry in entries]
    lines = [[comparison_cell(field, entry.get(field)) for field in COMPARISON_FIELDS] for entry in entries]
    counts = {}
    for verdict in verdicts:
        counts[verdict or "-"] = counts.get(verdict or "-", 0) + 1
    summary = ", ".join(f"{count} {verdict}" for verdict, count in counts.items())
    parts = [f"<p>{escaped(('Against ' + text_of(against) + ': ') if against else '')}{escaped(summary)}</p>",
             table(list(COMPARISON_FIELDS), lines, left=3,
                   classes=[verdict.replace(" ", "-") for verdict in verdicts])]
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
    """The report's folder, made if missing, without the pictures of a report
    written there before; refused when it is a link or something other than
    a folder."""
    folder = Path(folder)
    if folder.is_symlink() or (folder.exists() and not folder.is_dir()):
        raise ReportError(f"{printable(str(folder))}: not a folder to write a report into")
    try:
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.iterdir():
            if PICTURE.fullmatch(old.name) and old.is_file() and not old.is_symlink():
                old.unlink()
    except OSError as error:
        raise ReportError(f"{printable(str(folder))}: cannot make the report's folder: {error.strerror}") from None
    return folder


def replace_file(target: Path, text: str) -> None:
    """Writes `target` whole or not at all, never through a link, as every
    output of the command is written (outputs.write_text); a refusal as a
    ReportError."""
    try:
        write_text(target, text)
    except OutputRefused as error:
        raise ReportError(str(error)) from None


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
