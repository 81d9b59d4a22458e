"""The report's pictures, drawn by matplotlib (Agg) into PNG files named by
their order alone; every label from the results goes through shown()."""

from pathlib import Path
from typing import Callable, Mapping, Optional

from .report_rows import RATIO_FIELDS, label, ordered, text_of

DRAWN_LIMIT = 1e30
MAX_PANELS = 24
COLOURS = ("#1b9e77", "#d95f02", "#7570b3", "#e7298a", "#66a61e", "#e6ab02", "#a6761d", "#666666", "#1f78b4",
           "#b2df8a", "#fb9a99", "#cab2d6", "#6a3d9a", "#b15928", "#17becf", "#bcbd22", "#000000", "#ff7f00")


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
    slanted = len(groups) > 4
    axes.set_xticklabels([shown(group) for group in groups], rotation=30 if slanted else 0,
                         ha="right" if slanted else "center")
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
