"""A scan over document size: any recording replayed inside a document K
times longer, and the chart of ns per edit and the ratios to the gap buffers
against the document's length.

A recording is made K times longer as the long recording is made from paper:
blocks of one repeated text are inserted before and after the document the
recording starts from, and every edit is shifted past the blocks before it,
so the edits land in the middle of the padding. The blocks are ASCII, so a
shift is the same count whether the recording's positions are bytes or code
points; each block is longer than half the merge limit, so the padding stays
one chunk per block.
"""

import gzip
import io
import json
from pathlib import Path
from typing import Mapping, Optional

from . import html_report as report, report_pictures as drawing, report_rows as reading

BLOCK = 1000
# The padded document's length at most, by default: a hundred times paper
# is 10 MB, and every structure holds the whole document.
MAX_LENGTH = 256 << 20
MAX_RECORDING_BYTES = 1 << 30
FIGURE = "ns_per_edit"


class ScaleError(Exception):
    pass


def read_recording(path: Path) -> dict:
    """A recording in the editing-trace format, plain or gzip, as a dict.
    Raises ScaleError with one line."""
    shown = reading.printable(str(path))
    try:
        with open(path, "rb") as stream:
            data = stream.read(MAX_RECORDING_BYTES + 1)
        if data[:2] == b"\x1f\x8b":
            with gzip.GzipFile(fileobj=io.BytesIO(data)) as unpacked:
                data = unpacked.read(MAX_RECORDING_BYTES + 1)
        if len(data) > MAX_RECORDING_BYTES:
            raise ScaleError(f"{shown}: larger than {MAX_RECORDING_BYTES >> 20} MiB")
        recording = json.loads(data.decode("utf-8"), parse_constant=reading.reject_constant)
    except ScaleError:
        raise
    except RecursionError:
        raise ScaleError(f"{shown}: nested deeper than a recording is") from None
    except OSError as error:
        raise ScaleError(f"{shown}: cannot read: {error.strerror or error}") from None
    except (UnicodeDecodeError, ValueError, EOFError) as error:
        raise ScaleError(f"{shown}: not a recording: {reading.text_of(str(error))}") from None
    return recording


def checked_edits(recording) -> list:
    """The recording's transactions, each patch [position, deleted, text]."""
    if not isinstance(recording, dict) or not isinstance(recording.get("txns"), list):
        raise ScaleError("not a recording: no list of transactions (txns)")
    if recording.get("kind") == "concurrent":
        raise ScaleError("a recording of concurrent editing has no single order to replay its edits in")
    for start in ("startContent", "endContent"):
        if start in recording and not isinstance(recording[start], str):
            raise ScaleError(f"not a recording: {start} is not a text")
    for txn in recording["txns"]:
        if not isinstance(txn, dict) or not isinstance(txn.get("patches"), list):
            raise ScaleError("not a recording: a transaction without a list of patches")
        for patch in txn["patches"]:
            if not (isinstance(patch, list) and len(patch) == 3 and all(
                    isinstance(value, int) and not isinstance(value, bool) and value >= 0 for value in patch[:2])
                    and isinstance(patch[2], str)):
                raise ScaleError("not a recording: a patch that is not [position, deleted, text]")
    return recording["txns"]


def final_length(recording: dict) -> int:
    """The length the recording ends at: its endContent's, or its edits'
    sum when it has none (each deletion clipped to the document)."""
    if "endContent" in recording:
        return len(recording["endContent"])
    length = len(recording.get("startContent", ""))
    for txn in recording["txns"]:
        for position, deleted, text in txn["patches"]:
            position = min(position, length)
            length -= min(deleted, length - position)
            length += len(text)
    return length


def padding_text(recording: dict, block: int) -> str:
    """One block of the recording's own kind of text, ASCII only."""
    seed = "".join(char for char in recording.get("endContent", "") or recording.get("startContent", "")
                   if " " <= char <= "~" or char == "\n")
    seed = seed or "the quick brown fox jumps over the lazy dog\n"
    return (seed * (block // len(seed) + 1))[:block]


def scaled(recording: dict, factor: int, block: int = BLOCK, max_length: int = MAX_LENGTH) -> dict:
    """The recording inside a document about `factor` times its final
    length (1: the recording as it is). Raises ScaleError: a factor below
    1, a block outside 513..1024, a document above max_length."""
    txns = checked_edits(recording)
    if not isinstance(factor, int) or isinstance(factor, bool) or factor < 1:
        raise ScaleError(f"a scale is a whole number of at least 1, not {reading.text_of(factor)}")
    if not 513 <= block <= 1024:
        raise ScaleError("a padding block is 513 to 1024 bytes")
    if factor == 1:
        return recording
    length = final_length(recording)
    blocks = max(2, ((factor - 1) * max(length, 1) + block // 2) // block)
    if blocks * block + length > max_length:
        raise ScaleError(f"{factor} times this recording is {blocks * block + length:,} bytes, above the bound of "
                         f"{max_length:,}")
    text = padding_text(recording, block)
    before = blocks // 2
    shift = before * block
    start = recording.get("startContent", "")
    padding = [{"patches": [[index * block, 0, text]]} for index in range(before)]
    padding += [{"patches": [[shift + len(start) + index * block, 0, text]]} for index in range(blocks - before)]
    # Each edit clipped to the document it was made in, as a replay clips
    # it: past the recording's own text, it would land in the padding.
    shifted, length = [], len(start)
    for txn in txns:
        patches = []
        for position, deleted, inserted in txn["patches"]:
            position = min(position, length)
            deleted = min(deleted, length - position)
            length += len(inserted) - deleted
            patches.append([position + shift, deleted, inserted])
        shifted.append(dict(txn, patches=patches))
    result = {key: value for key, value in recording.items() if key not in ("txns", "endContent")}
    result["startContent"] = start
    if "endContent" in recording:
        result["endContent"] = text * before + recording["endContent"] + text * (blocks - before)
    result["txns"] = padding + shifted
    return result


def write_scaled(source: Path, factor: int, output: Path, block: int = BLOCK, max_length: int = MAX_LENGTH) -> int:
    """Writes `source` made `factor` times longer to `output` (plain JSON,
    replaced whole or not at all) and returns the document's final length.
    Raises ScaleError."""
    result = scaled(read_recording(source), factor, block, max_length)
    try:
        report.replace_file(Path(output), json.dumps(result, ensure_ascii=False, separators=(",", ":")))
    except reading.ReportError as error:
        raise ScaleError(str(error)) from None
    except OSError as error:
        raise ScaleError(f"{reading.printable(str(output))}: cannot write: {error.strerror}") from None
    return final_length(result)


# ---------------------------------------------------------------------------
# The chart


def points_of(rows_by_scale: Mapping, lengths: Mapping) -> dict:
    """{structure: [(length, row)]} from each scale's rows of ns per edit."""
    points = {}
    for factor in sorted(rows_by_scale):
        for row in reading.base_rows([row for row in map(reading.clean_row, rows_by_scale[factor]) if row], FIGURE):
            if reading.is_number(lengths.get(factor)):
                points.setdefault(reading.label(row), []).append((lengths[factor], row))
    return points


def draw(rows_by_scale: Mapping, lengths: Mapping, title: str, colour) -> Optional[object]:
    """The figure: ns per edit, then the ratio to each gap buffer, against
    the document's length; None when no scale has a row."""
    points = points_of(rows_by_scale, lengths)
    if not points:
        return None
    figure, axes = drawing.figure_for(columns=3, width=15, height=4.2)
    panels = (("value", "ns per edit"), ("ratio_to_gap", "x gap"), ("ratio_to_gap_careful", "x gap-careful"))
    for axis, (field, name) in zip(axes, panels):
        for structure, line in points.items():
            chosen = [(length, row[field]) for length, row in line if row[field] is not None and row[field] > 0]
            if chosen:
                axis.plot([x for x, _ in chosen], [y for _, y in chosen], marker="o", label=drawing.shown(structure),
                          color=colour(structure))
        axis.set_xscale("log")
        axis.set_yscale("log")
        axis.set_xlabel("document length, bytes (log scale)")
        axis.set_title(drawing.shown(f"{title}: {name}"))
        axis.grid(alpha=0.3)
        if field != "value":
            axis.axhline(1.0, color="#444", linewidth=0.8)
    axes[-1].legend(fontsize="small", loc="upper left", bbox_to_anchor=(1.01, 1.0))
    figure.tight_layout()
    return figure


def scale_chart(rows_by_scale: Mapping, lengths: Mapping, path: Path, title: str = "Scan over document size") -> bool:
    """Draws the chart into the PNG file `path` from {K: [results rows]}
    and {K: the document's length in bytes}; False when there was nothing
    to draw."""
    pictures = drawing.Pictures(Path(path).parent)
    figure = draw(rows_by_scale, lengths, title, pictures.colour)
    if figure is None:
        return False
    figure.savefig(path, dpi=90, bbox_inches="tight")
    drawing.pyplot().close(figure)
    return True


def scale_section(rows: list, metadata: Mapping, scales: Mapping, pictures) -> str:
    """The report's section: for each scanned recording {K: the name of its
    recording in this run}, a table and the chart, lengths from the run's
    metadata."""
    recordings = metadata.get("recordings") if isinstance(metadata.get("recordings"), dict) else {}
    parts = []
    for name, by_factor in scales.items():
        rows_by_scale = {factor: [row for row in rows if row["recording"] == recording]
                         for factor, recording in by_factor.items()}
        lengths = {factor: (recordings.get(recording) or {}).get("length") for factor, recording in by_factor.items()}
        figure = draw(rows_by_scale, lengths, reading.text_of(name), pictures.colour)
        if figure is None:
            continue
        lines = [[reading.number(factor, 0), by_factor[factor], reading.number(lengths[factor], 0), reading.label(row),
                  reading.number(row["value"])] + report.ratio_cells(row)
                 for factor in sorted(rows_by_scale)
                 for row in reading.base_rows(rows_by_scale[factor], FIGURE)]
        parts.append(f"<h3>{reading.escaped(name)}</h3>")
        parts.append(report.table(["K", "recording", "length", "structure", "ns per edit", "x gap", "x gap-careful"],
                                  lines, left=4))
        parts.append(report.picture(pictures.save(figure), f"{reading.text_of(name)}: against the document's length"))
    return report.section("scale", "Scan over document size", parts) if parts else ""
