"""Runs kept across runs: a folder of results files, one per run under a
name, each holding its commit, compiler, flags and machine in its metadata;
a run looked up by name (an earlier run to compare with, as a file is); a
listing; and a report that draws each figure over the stored runs.

The folder is <build folder>/bench-results/ unless the user names another.
A stored run is the results document as the run wrote it, so anything that
reads a results file reads a stored one.
"""

import json
import re
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Mapping, Optional

from . import html_report as report, report_pictures as drawing, report_rows as reading

FOLDER = "bench-results"
SUFFIX = ".json"
# A run's name is a file name of its own: no path, no hidden file.
NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,99}")
# The figures drawn over the runs, as the run's report shows them.
# One line style per machine, one colour per structure.
LINES = ("-", "--", ":", "-.")
FIGURES = tuple((figure, heading, unit, scale) for _, heading, figure, unit, scale in reading.KINDS)
MOVED_FIGURES = tuple(figure for figure, _, _, _ in FIGURES)


class StoreError(Exception):
    pass


@dataclass(frozen=True)
class StoredRun:
    name: str
    path: Path
    date: str
    commit: str
    dirty: bool
    compiler: str
    flags: str
    machine: str
    commit_date: str = ""


def default_folder(build: Path) -> Path:
    return Path(build) / FOLDER


def check_name(name: str) -> str:
    if not isinstance(name, str) or not NAME.fullmatch(name) or name.endswith(SUFFIX):
        raise StoreError(f"{reading.printable(str(name))[:100]}: not a stored run's name (letters, digits, '.', '_' "
                         f"and '-', at most 100, not ending in {SUFFIX})")
    return name


def machine_of(metadata: Mapping) -> str:
    """What tells one machine from another in the metadata: its own name
    when the run wrote one, else its processor and how many CPUs it had."""
    if isinstance(metadata.get("machine"), str) and metadata["machine"]:
        return reading.text_of(metadata["machine"])
    cpu = reading.text_of(metadata.get("cpu", "unknown processor"))
    cores = metadata.get("cores")
    return f"{cpu}, {cores} CPUs" if isinstance(cores, int) and not isinstance(cores, bool) else cpu


def about(name: str, path: Path, document: Mapping) -> StoredRun:
    metadata = document.get("metadata") if isinstance(document.get("metadata"), dict) else {}
    return StoredRun(name, path, reading.text_of(metadata.get("date", "")), reading.text_of(metadata.get("commit", "")),
                     metadata.get("dirty") is True, reading.text_of(metadata.get("compiler", "")),
                     reading.text_of(metadata.get("flags", ""), reading.MAX_TEXT), machine_of(metadata),
                     reading.text_of(metadata.get("commit_date", "")))


def default_name(document: Mapping) -> str:
    """<date>-<commit>: 20270103T125525-077ac514b446, '-dirty' when the tree was."""
    metadata = document.get("metadata") if isinstance(document.get("metadata"), dict) else {}
    date = re.sub(r"[^0-9T]", "", str(metadata.get("date", "")))[:15] or "undated"
    commit = re.sub(r"[^0-9a-f]", "", str(metadata.get("commit", "")))[:12] or "nocommit"
    return f"{date}-{commit}" + ("-dirty" if metadata.get("dirty") is True else "")


def save(folder: Path, document: Mapping, name: Optional[str] = None, replace: bool = False) -> StoredRun:
    """Keeps a results document under `name` (by default its date and
    commit, with -2, -3... when taken) and returns what was stored. A name
    given that is taken is refused unless `replace`."""
    folder = Path(folder)
    if folder.is_symlink() or (folder.exists() and not folder.is_dir()):
        raise StoreError(f"{reading.printable(str(folder))}: not a folder to keep results in")
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise StoreError(f"{reading.printable(str(folder))}: cannot make the results folder: "
                         f"{error.strerror}") from None
    if name is None:
        base, number = default_name(document), 1
        name = base
        while (folder / f"{name}{SUFFIX}").exists():
            number += 1
            name = f"{base}-{number}"
    check_name(name)
    target = folder / f"{name}{SUFFIX}"
    if target.is_symlink() or (target.exists() and not (replace and target.is_file())):
        raise StoreError(f"a stored run is named {name} already (in {reading.printable(str(folder))})")
    try:
        text = json.dumps(document, indent=1, allow_nan=False) + "\n"
    except (TypeError, ValueError) as error:
        raise StoreError(f"cannot keep {name}: {reading.text_of(str(error))}") from None
    try:
        report.replace_file(target, text)
    except reading.ReportError as error:
        raise StoreError(str(error)) from None
    return about(name, target, document)


def save_file(folder: Path, path: Path, name: Optional[str] = None, replace: bool = False) -> StoredRun:
    """Keeps the results file `path` (read as hostile) in the store."""
    return save(folder, load(path), name, replace)


def lookup(folder: Path, name: str) -> Path:
    """The file of the stored run `name`. Raises StoreError."""
    check_name(name)
    path = Path(folder) / f"{name}{SUFFIX}"
    if not path.is_file() or path.is_symlink():
        known = ", ".join(run.name for run in listing(folder)[-5:]) if Path(folder).is_dir() else ""
        raise StoreError(f"no stored run named {name} in {reading.printable(str(folder))}"
                         + (f" (latest: {known})" if known else ""))
    return path


def resolve(folder: Path, argument: str) -> Path:
    """An earlier run given as a file or as a stored run's name: a name that
    is stored wins over a file of that name in the current folder; anything
    with a '/' or a .json ending is a file."""
    if NAME.fullmatch(argument) and not argument.endswith(SUFFIX) and (Path(folder) / f"{argument}{SUFFIX}").is_file():
        return lookup(folder, argument)
    return Path(argument)


def load(path: Path) -> dict:
    try:
        return reading.read_document(path)
    except reading.ReportError as error:
        raise StoreError(str(error)) from None


def listing(folder: Path) -> list:
    """Every stored run, oldest first (by its commit's date when it carries
    one, then by the date of the run, then name), so that runs of a commit
    range come in the range's order however they were measured;
    a file that is not a results document is left out."""
    runs = []
    for path in sorted(Path(folder).glob(f"*{SUFFIX}")):
        name = path.name[: -len(SUFFIX)]
        if not NAME.fullmatch(name) or path.is_symlink() or not path.is_file():
            continue
        try:
            runs.append(about(name, path, load(path)))
        except StoreError:
            continue
    return sorted(runs, key=lambda run: (run.commit_date, run.date, run.name))


def listing_text(runs: list) -> str:
    """The listing as lines for a terminal."""
    header = ("name", "date", "commit", "compiler", "machine")
    lines = [[run.name, run.date, run.commit[:12] + ("+" if run.dirty else ""), run.compiler, run.machine]
             for run in runs]
    widths = [max([len(header[index])] + [len(line[index]) for line in lines]) for index in range(len(header))]
    return "\n".join("  ".join(cell.ljust(width) for cell, width in zip(line, widths)).rstrip()
                     for line in [list(header)] + lines)


# ---------------------------------------------------------------------------
# Figures over the runs


def series_over(runs: list, documents: list, figure: str) -> dict:
    """{(recording, label, machine): [(run index, row)]}: a figure's rows
    across runs, a recording known by its content when the run hashed it."""
    lines = {}
    for index, (run, document) in enumerate(zip(runs, documents)):
        metadata = document.get("metadata") if isinstance(document.get("metadata"), dict) else {}
        recordings = metadata.get("recordings") if isinstance(metadata.get("recordings"), dict) else {}
        for row in reading.base_rows(reading.rows_of(document), figure):
            info = recordings.get(row["recording"])
            sha = info.get("sha256") if isinstance(info, dict) and isinstance(info.get("sha256"), str) else ""
            key = (reading.text_of(row["recording"]), sha, reading.label(row), run.machine)
            lines.setdefault(key, []).append((index, row))
    return lines


def moves_of(points: list, moved: Callable) -> list:
    """The points whose figure moved from the run before on the same line."""
    marked = []
    for (_, before), (index, after) in zip(points, points[1:]):
        old = before["samples"] or [before["value"]]
        new = after["samples"] or [after["value"]]
        if moved(old, new):
            marked.append(index)
    return marked


def write_store_report(runs: list, folder: Path, moved: Callable) -> Path:
    """Writes folder/index.html: each figure over the stored runs `runs`
    (StoredRun, in the order drawn: listing() gives oldest first), one line
    per recording, structure and machine, a red ring where moved(old
    samples, new samples) says the figure moved from the run before on its
    line; `moved` may be a mapping of each figure to its own such test.
    Returns the page's path. Raises StoreError or ReportError."""
    if not runs:
        raise StoreError("no stored runs to report on")
    documents = [load(run.path) for run in runs]
    out = report.prepare(Path(folder))
    pictures = drawing.Pictures(out)
    ticks = [drawing.shown(f"{run.commit[:7] or '?'}{'+' if run.dirty else ''}") + "\n" + drawing.shown(run.name)
             for run in runs]
    machines = reading.ordered(run.machine for run in runs)
    sections = [report.section("runs", "Stored runs", [report.table(
        ["name", "date", "commit", "compiler", "flags", "machine"],
        [[run.name, run.date, run.commit[:12] + (" with changes" if run.dirty else ""), run.compiler, run.flags,
          run.machine] for run in runs], left=6)])]
    for figure, heading, unit, scale in FIGURES:
        lines = series_over(runs, documents, figure)
        if not lines:
            continue
        moves = []
        test = moved.get(figure, lambda old, new: False) if isinstance(moved, Mapping) else moved
        parts = [report.picture(over_runs(pictures, runs, lines, part, ticks, machines, heading, unit, scale, test,
                                          moves), f"{heading} over the stored runs")
                 for part in drawing.panels(reading.ordered((key[0], key[1]) for key in lines))]
        parts.append(report.table(["recording", "structure", "machine", "run", "before", "then", "change"], moves,
                                  left=4) if moves else "<p>No figure moved between runs.</p>")
        identifier = figure.replace("_", "-")
        sections.append(report.section(identifier, f"{heading} over the runs", parts))
    intro = (f"<p>{len(runs)} stored runs, oldest first; a red ring marks a run where the figure moved from the "
             "run before on its line.</p>")
    return report.write_page(out, report.page("Benchmark results over the runs", intro, sections))


def over_runs(pictures, runs: list, lines: dict, recordings: list, ticks: list, machines: list, heading: str,
              unit: str, scale: float, moved: Callable, moves: list) -> str:
    """One picture, a panel per recording, its moves added to `moves`."""
    plt_figure, axes = drawing.figure_for(rows=len(recordings), width=12, height=3.6)
    for axis, recording in zip(axes, recordings):
        for key, points in lines.items():
            if (key[0], key[1]) != recording:
                continue
            name = f"{key[2]} on {key[3]}" if len({k[3] for k in lines}) > 1 else key[2]
            xs = [index for index, _ in points]
            ys = [row["value"] / scale for _, row in points]
            axis.plot(xs, ys, marker="o", markersize=3, label=drawing.shown(name),
                      color=pictures.colour(key[2]), linestyle=LINES[machines.index(key[3]) % len(LINES)])
            for index in moves_of(points, moved):
                position = xs.index(index)
                axis.plot([index], [ys[position]], marker="o", markersize=11, markerfacecolor="none",
                          markeredgecolor="#c0392b", markeredgewidth=1.8)
                before = points[position - 1][1]["value"] / scale
                moves.append([recording[0], key[2], key[3], runs[index].name,
                              reading.number(before), reading.number(ys[position]),
                              f"{(ys[position] / before - 1) * 100:+.1f}%" if before else "-"])
        values = [row["value"] for key, points in lines.items() if (key[0], key[1]) == recording
                  for _, row in points]
        # Log only for structures an order of magnitude apart; else from 0,
        # so that a change of a few tenths of a percent does not fill the panel.
        positive = bool(values) and min(values) > 0 and max(values) / min(values) > 10
        if positive:
            axis.set_yscale("log")
        else:
            axis.set_ylim(0, max(values, default=1) * 1.15 or 1)
        axis.set_xticks(range(len(runs)))
        axis.set_xticklabels(ticks, fontsize="x-small")
        axis.set_xlim(-0.5, len(runs) - 0.5)
        axis.set_title(drawing.shown(f"{heading}: {recording[0]}"))
        axis.set_ylabel(unit + (" (log scale)" if positive else ""))
        axis.grid(alpha=0.3)
        axis.legend(fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1.0))
    plt_figure.tight_layout()
    return pictures.save(plt_figure)
