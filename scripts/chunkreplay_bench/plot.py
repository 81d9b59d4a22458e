"""The plot: ns per edit of every structure on every recording, on a log
scale with bars from the quartiles, and below it the ratio to gap; drawn by
matplotlib into a PNG, or an SVG when the file's name ends in .svg."""

import io
import os
from pathlib import Path
from typing import Optional

from .errors import printable
from .outputs import write_bytes
from .rows import structure_label


def caption(metadata: dict) -> str:
    """Where the figures come from: the recordings' folder, commit and date."""
    paths = [str(about.get("path", "")) for about in metadata.get("recordings", {}).values() if about.get("path")]
    try:
        folder = os.path.commonpath([os.path.dirname(path) for path in paths]) if paths else ""
    except ValueError:
        folder = ""
    commit = str(metadata.get("commit", ""))[:12] + (" with changes" if metadata.get("dirty") else "")
    return printable(f"recordings {folder or '-'}; commit {commit or '-'}; {metadata.get('date', '')}")


def plot_format(path: Path) -> str:
    return "svg" if Path(path).suffix.lower() == ".svg" else "png"


def plot(rows: list, path: Path, metadata: Optional[dict] = None) -> None:
    """Raises OSError, RuntimeError or OutputRefused."""
    import matplotlib
    matplotlib.use("Agg")
    from matplotlib import pyplot

    chosen = [row for row in rows if row.figure == "ns_per_edit"]
    recordings = list(dict.fromkeys(row.recording for row in chosen))
    labels = list(dict.fromkeys(structure_label(row) for row in chosen))
    cells = {(row.recording, structure_label(row)): row for row in chosen}
    width = 0.8 / max(1, len(labels))
    figure, (times, ratios) = pyplot.subplots(2, 1, figsize=(max(6.4, 1.2 * len(recordings) * max(1, len(labels)) / 3),
                                                             8.6), sharex=True)
    for index, label in enumerate(labels):
        places, values, below, above, ratio = [], [], [], [], []
        for place, recording in enumerate(recordings):
            row = cells.get((recording, label))
            if row is None:
                continue
            places.append(place + (index - (len(labels) - 1) / 2) * width)
            values.append(row.value)
            below.append(max(0.0, row.value - row.low))
            above.append(max(0.0, row.high - row.value))
            ratio.append(row.ratio_to_gap if row.ratio_to_gap is not None else float("nan"))
        # Names from outside never reach matplotlib's mathematical text.
        shown = printable(label).replace("$", r"\$")
        times.bar(places, values, width, yerr=[below, above], label=shown, capsize=2)
        ratios.bar(places, ratio, width, label=shown)
    times.set_yscale("log")
    times.set_ylabel("ns per edit (log scale)")
    times.set_title("ns per edit, in process (median, bars from the quartiles; lower is faster)")
    times.legend(loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize="small")
    ratios.set_yscale("log")
    ratios.set_ylabel("x gap (log scale)")
    ratios.set_title("ratio to gap, in process (1 = the gap buffer)")
    ratios.axhline(1.0, color="grey", linewidth=0.8)
    ratios.set_xticks(range(len(recordings)), [printable(name).replace("$", r"\$") for name in recordings])
    for axes in (times, ratios):
        axes.grid(True, axis="y", which="both", alpha=0.3)
    figure.text(0.01, 0.005, caption(metadata or {}).replace("$", r"\$"), fontsize=8)
    figure.tight_layout(rect=(0, 0.02, 1, 1))
    # Drawn into memory, so that the target's name never reaches matplotlib.
    out = io.BytesIO()
    figure.savefig(out, format=plot_format(path), dpi=100)
    pyplot.close(figure)
    write_bytes(path, out.getvalue())
