"""The plot of ns per edit and the ratio to gap."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path
from typing import Optional

from .errors import printable
from .outputs import write_bytes
from .rows import structure_label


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
