"""The tables of a run: in process, by allocator, whole process, history."""

from typing import Optional

from .errors import printable
from .rows import Row, structure_label
from .table_text import Table, number, render, render_markdown


def by_structure(rows: list) -> list:
    """The rows, each structure's together in the order the structures first
    come, so that one structure built by several compilers stands side by
    side; a single compiler's order is kept as it is."""
    order = list(dict.fromkeys(row.structure for row in rows))
    return sorted(rows, key=lambda row: order.index(row.structure))


def is_variant(row: Row) -> bool:
    """A row of the chunk zipper under another allocator or from the plain build."""
    return row.allocator != "glibc" or row.build != "pooled"


def spread(row: Row) -> float:
    return (row.high - row.low) / 2


def ratios(row: Row) -> str:
    """x<to gap>/<to gap-careful>, the second left out when it was not timed."""
    text = f"x{number(row.ratio_to_gap, '.2f')}"
    return text if row.ratio_to_gap_careful is None else f"{text}/{number(row.ratio_to_gap_careful, '.2f')}"


def typing_share(info: dict) -> str:
    """The share of a recording's patches that are one keystroke (one
    character typed, deleted or replaced by one), to one decimal: what a
    reader of a table needs to judge the recording by, beside its edits and
    length. Files from before the count per patch have replay-trace
    --describe's counts of inserts and deletes, where a replacement counts
    twice: the share is held to 100% then."""
    counted = info.get("typingPatches")
    if isinstance(counted, dict) and all(isinstance(counted.get(key), int) for key in ("patches", "typing")):
        patches, typing = counted["patches"], counted["typing"]
    else:
        description = info.get("description")
        if not isinstance(description, dict):
            return "-"
        patches = description.get("patches")
        single = [description.get("singleCharacterInserts"), description.get("singleCharacterDeletes")]
        if not isinstance(patches, int) or not all(isinstance(count, int) for count in single):
            return "-"
        typing = min(patches, sum(single))
    if patches <= 0 or not 0 <= typing <= patches:
        return "-"
    return f"{100 * typing / patches:.1f}%"


def in_process_table(rows: list, metadata: dict, variants: bool = False) -> Optional[Table]:
    """Recordings down, structures across: median ns per edit, half its
    interquartile range and its ratio to the gap buffer. With `variants`, the
    chunk zipper under each allocator beside chunk@glibc, with the ratio to
    that as well."""
    chosen = [row for row in rows if row.figure == "ns_per_edit" and is_variant(row) == variants]
    if not chosen:
        return None
    base = {row.recording: row for row in rows
            if row.figure == "ns_per_edit" and row.structure == "chunk" and not is_variant(row)}
    if variants:
        chosen = [row for row in base.values() if row.recording in {other.recording for other in chosen}] + chosen
    recordings = list(dict.fromkeys(row.recording for row in chosen))
    labels = list(dict.fromkeys(structure_label(row) for row in by_structure(chosen)))
    cells = {(row.recording, structure_label(row)): row for row in chosen}
    about = metadata.get("recordings", {})
    header = ["recording", "edits", "length", "typing"] + labels
    lines = []
    for recording in recordings:
        info = about.get(recording, {})
        line = [recording, number(info.get("edits"), ","), number(info.get("length"), ","), typing_share(info)]
        for label in labels:
            row = cells.get((recording, label))
            if row is None:
                line.append("-")
                continue
            text = f"{row.value:.1f} ±{spread(row):.1f} {ratios(row)}"
            if variants and recording in base and base[recording].value > 0:
                text += f" ({row.value / base[recording].value:.2f})"
            line.append(text)
        lines.append(line)
    if variants:
        title = ("Chunk zipper by allocator (-plain: every chunk and cell from malloc), in process: ns per edit, "
                 "median ±half the interquartile range, x ratio to gap/gap-careful (ratio to chunk@glibc)")
    else:
        title = "In process: ns per edit, median ±half the interquartile range, x ratio to gap/gap-careful"
    return Table(title, header, lines, 1)


def whole_process_table(rows: list) -> Optional[Table]:
    """One line per program: wall time, peak RSS and instructions, each
    beside its ratio to the gap buffer of the same recording, and the wall
    time's ratio to chunk@glibc for the allocator rows."""
    chosen = [row for row in rows if row.figure in ("wall_ms", "peak_rss_kib", "instructions")]
    if not chosen:
        return None
    # Each recording's rows together, its allocator rows after the structures.
    order = list(dict.fromkeys(row.recording for row in chosen))
    chosen = sorted(by_structure(chosen), key=lambda row: (order.index(row.recording), is_variant(row)))
    programs = {}
    for row in chosen:
        programs.setdefault((row.recording, structure_label(row), row.program), {})[row.figure] = row
    # Against the structures built by the same compiler.
    floors = {(row.recording, row.structure, row.figure, row.compiler): row.value for row in chosen
              if not is_variant(row)}
    header = ["recording", "structure", "program", "median ms", "x gap", "x careful", "x chunk", "min ms",
              "peak RSS MiB", "x gap", "+gap MiB", "instructions M", "x gap", "x careful"]
    lines = []
    previous = None
    for (recording, label, program), figures in programs.items():
        if previous is not None and recording != previous:
            lines.append([])
        previous = recording
        wall = figures.get("wall_ms")
        rss = figures.get("peak_rss_kib")
        ir = figures.get("instructions")
        compiler = next(iter(figures.values())).compiler
        over = None
        if rss is not None and (recording, "gap", "peak_rss_kib", compiler) in floors:
            over = (rss.value - floors[(recording, "gap", "peak_rss_kib", compiler)]) / 1024
        chunk = floors.get((recording, "chunk", "wall_ms", compiler))
        lines.append([
            recording, label, program,
            number(wall and wall.value, ".2f"), number(wall and wall.ratio_to_gap, ".2f"),
            number(wall and wall.ratio_to_gap_careful, ".2f"),
            number(wall.value / chunk if wall and chunk else None, ".2f"),
            number(wall and wall.minimum, ".2f"),
            number(rss and rss.value / 1024, ".2f"), number(rss and rss.ratio_to_gap, ".2f"), number(over, "+.2f"),
            number(ir and ir.value / 1e6, ".1f"), number(ir and ir.ratio_to_gap, ".2f"),
            number(ir and ir.ratio_to_gap_careful, ".2f"),
        ])
    return Table("Whole process: hyperfine wall time, /usr/bin/time peak RSS, callgrind instructions", header, lines,
                 3)


HISTORY_FIGURES = ("history_versions", "history_extra_rss_kib", "history_ns_per_edit", "history_slowdown",
                   "history_read_ns")


def history_table(rows: list, metadata: dict) -> Optional[Table]:
    """One line per recording, structure and K: the versions held, the peak
    memory they add, ns per edit with them held and its ratio to the replay
    holding nothing, and the time to read one back in full."""
    chosen = [row for row in rows if row.history is not None and row.figure in HISTORY_FIGURES]
    about = metadata.get("history", {}) if isinstance(metadata.get("history"), dict) else {}
    exceeded = [entry for entry in about.get("exceeded", []) if isinstance(entry, dict)]
    if not chosen and not exceeded:
        return None
    cells = {}
    for row in chosen:
        cells.setdefault((row.recording, row.structure, row.history), {})[row.figure] = row
    for entry in exceeded:
        cells.setdefault((entry.get("recording"), entry.get("structure"), entry.get("every")), None)
    recordings = list(dict.fromkeys(key[0] for key in cells))
    header = ["recording", "structure", "K", "versions", "+peak MiB", "ns per edit", "x none held", "read one us"]
    lines = []
    for recording in recordings:
        if lines:
            lines.append([])
        keys = [key for key in cells if key[0] == recording]
        # In the run's order of structures, whether a line has figures or not.
        listed = metadata.get("recordings", {}).get(recording, {}).get("structures", [])
        seen = list(dict.fromkeys(key[1] for key in keys))
        structures = [name for name in listed if name in seen] + [name for name in seen if name not in listed]
        for structure in structures:
            for key in sorted((key for key in keys if key[1] == structure), key=lambda key: key[2] or 0):
                figures = cells[key]
                if figures is None:
                    limit = number(about.get("limit_mib"), ",")
                    lines.append([recording, structure, number(key[2], ","), "-", f"over {limit}", "-", "-", "-"])
                    continue
                held = figures.get("history_versions")
                rss = figures.get("history_extra_rss_kib")
                per_edit = figures.get("history_ns_per_edit")
                slowdown = figures.get("history_slowdown")
                read = figures.get("history_read_ns")
                lines.append([
                    recording, structure, number(key[2], ","), number(held and held.value, ","),
                    number(rss and rss.value / 1024, "+.2f"),
                    "-" if per_edit is None else f"{per_edit.value:.1f} ±{spread(per_edit):.1f}",
                    number(slowdown and slowdown.value, ".2f"),
                    number(read and read.value / 1e3, ".1f"),
                ])
    title = ("History: the version after every K-th edit held to the end; +peak MiB over the same process holding "
             "nothing, ns per edit with the copies (median ±half the interquartile range), x none held: over the same "
             "replay holding nothing, read one: the median time of one held version's text()")
    return Table(title, header, lines, 2)


def tables(rows: list, metadata: dict, markdown: bool = False, width: Optional[int] = None) -> list:
    chosen = [in_process_table(rows, metadata), in_process_table(rows, metadata, variants=True),
              whole_process_table(rows), history_table(rows, metadata)]
    if markdown:
        return [render_markdown(table) for table in chosen if table is not None]
    return [render(table, width) for table in chosen if table is not None]


def markdown(rows: list, metadata: dict, comparison: Optional[dict] = None) -> str:
    about = (f"{metadata.get('date', '')}, commit {str(metadata.get('commit', ''))[:12]}"
             f"{' with changes' if metadata.get('dirty') else ''}, {metadata.get('cpu', '')}")
    parts = [f"Benchmark of {printable(about)}"] + tables(rows, metadata, markdown=True)
    if comparison is not None:
        title = (f"Against {comparison['against']}: {comparison['moved']} of {comparison['counted']} figures moved, "
                 f"{comparison['undecided']} undecided (noisy)")
        parts.append(render_markdown(Table(title, comparison["header"], comparison["lines"], 3)))
    return "\n\n".join(parts) + "\n"
