"""The comparison with an earlier run: rows paired by recording content, each
judged, the runs' differences named, one summary per structure."""

import math
from typing import Optional

from .errors import printable
from .rows import Row, START_UP, structure_label
from .stats import holm
from .table_text import Table, number, render, wrap
from .verdict import ALPHA, MIN_CHANGE, floor_series, other_series, verdict


def work_key(row: Row) -> tuple:
    """What a structure's instruction count stands for: its work on one
    recording in one build, in process or whole."""
    return row.recording, row.structure, row.allocator, row.build, row.compiler, row.history


def pairing_key(row: Row, metadata: dict) -> tuple:
    """Rows of two runs pair when their recordings have one content (one
    hash), whatever their names, and they are one structure of one build
    made by one compiler; the start-up row pairs by name."""
    sha = metadata.get("recordings", {}).get(row.recording, {}).get("sha256") if row.recording != START_UP else None
    identity = f"sha256:{sha}" if sha else f"name:{row.recording}" if row.recording == START_UP else None
    return identity, row.structure, row.allocator, row.build, row.compiler, row.figure, row.history


DIFFERENCES = (("commit", "commit"), ("compiler", "compiler"), ("flags", "flags"), ("build_type", "build type"),
               ("cpu", "machine"), ("cores", "CPUs"), ("kernel", "kernel"), ("pin", "pinned CPU"),
               ("allocator", "C library"), ("allocators", "allocators"))


def differences(old: dict, new: dict) -> list:
    """One line for each way the two runs differ beyond their code's figures."""
    lines = []
    for key, label in DIFFERENCES:
        before, after = old.get(key), new.get(key)
        if key == "commit":
            before = f"{str(before)[:12]}{' with changes' if old.get('dirty') else ''}" if before else before
            after = f"{str(after)[:12]}{' with changes' if new.get('dirty') else ''}" if after else after
        if before != after:
            lines.append(f"  {label} differs: {printable(str(before))[:200]} then, {printable(str(after))[:200]} now")
    return lines


def compare(old: tuple, new: tuple, name: str, width: Optional[int] = None) -> str:
    """The comparison as the terminal shows it."""
    return compared(old, new, name, width)[0]


def compared(old: tuple, new: tuple, name: str, width: Optional[int] = None) -> tuple:
    """Each figure of the new run against the one of the old run on the same
    recording content, the runs' differences first and one summary per
    structure last. The start-up row's figures are the machine's (a program
    that does nothing): shown, and named as the machine's when they moved, but
    not counted among the code's figures."""
    (old_metadata, old_rows), (new_metadata, new_rows) = old, new
    pool = {}
    unpaired_old = []
    for row in old_rows:
        if row.figure == "edits_per_second":
            continue
        key = pairing_key(row, old_metadata)
        if key[0] is None:
            unpaired_old.append(row)
        else:
            pool.setdefault(key, []).append(row)
    # The rows of one recording, figure and build, by structure: the other
    # structures of the same rounds or passes.
    def siblings(rows: list, metadata: dict) -> dict:
        groups = {}
        for row in rows:
            key = pairing_key(row, metadata)
            groups.setdefault(key[:1] + key[2:], {}).setdefault(row.structure, row)
        return groups

    old_siblings, new_siblings = siblings(old_rows, old_metadata), siblings(new_rows, new_metadata)
    paired = []  # (old row, new row, verdict), or (None, new row, None)
    for row in new_rows:
        if row.figure == "edits_per_second":
            continue
        key = pairing_key(row, new_metadata)
        before = pool.get(key, []).pop(0) if key[0] is not None and pool.get(key) else None
        if before is None:
            paired.append((None, row, None))
            continue
        group = key[:1] + key[2:]
        others = other_series(before, row, old_siblings.get(group, {}), new_siblings.get(group, {}))
        paired.append((before, row, verdict(before, row, floor_series(before), floor_series(row), others)))
    tested = [index for index, (before, row, result) in enumerate(paired)
              if result is not None and result.p is not None and row.recording != START_UP]
    adjusted = dict(zip(tested, holm([paired[index][2].p for index in tested])))

    # When a program that does nothing changed its time, the machine
    # differs; a structure whose instruction count did not change did the
    # same work. A time of such a structure that moved then is the machine's:
    # the host's memory moves every structure that waits on it, each by its
    # own share, which no floor or other structure of the rounds cancels.
    machine_differs = any(row.recording == START_UP and row.figure == "wall_ms" and result is not None and
                          result.moved for _, row, result in paired)
    same_work = {work_key(row) for _, row, result in paired
                 if result is not None and row.figure == "instructions" and not result.big}

    lines = []
    entries = []
    summary = {}
    moved = counted = 0
    machine = []
    machines_times = 0
    noisy = []
    for index, (before, row, result) in enumerate(paired):
        if result is None:
            lines.append([row.recording, structure_label(row), figure_label(row), "-", format_figure(row), "new",
                          "", "", ""])
            entries.append(entry(None, row, None, None, "new"))
            continue
        p = adjusted.get(index, result.p)
        moves = result.big and p < ALPHA if index in adjusted else result.moved
        mark = ""
        if row.recording == START_UP:
            if moves:
                mark = "machine"
                machine.append(f"{figure_label(row)} {number(result.change * 100, '+.1f')}%")
        elif moves and machine_differs and row.figure in ("ns_per_edit", "wall_ms") and work_key(row) in same_work:
            mark = "machine"
            machines_times += 1
        else:
            counted += 1
            if moves:
                moved += 1
                # By the change the verdict was made on: for a time its ratio
                # to the floor, which may go up while the time itself went down.
                mark = "slower" if result.change > 0 else "faster"
            elif result.spread > result.least:
                mark = f"undecided: noisy {result.spread * 100:.0f}%"
                noisy.append(result.spread)
            tally = summary.setdefault(structure_label(row), {"logs": [], "moved": 0, "slower": 0})
            if before.value > 0 and row.value > 0:
                tally["logs"].append(math.log(row.value / before.value))
            tally["moved"] += moves
            tally["slower"] += mark == "slower"
        lines.append([row.recording, structure_label(row), figure_label(row), format_figure(before), format_figure(row),
                      percent(result.median_change), percent(result.floor_change), "-" if p is None else f"{p:.3f}",
                      mark])
        entries.append(entry(before, row, result, p, mark or "not moved"))
    gone = unpaired_old + [row for rows in pool.values() for row in rows]
    for row in gone:
        lines.append([row.recording, structure_label(row), figure_label(row), format_figure(row), "-", "gone", "", "",
                      ""])
        entries.append(entry(row, None, None, None, "gone"))
    header = ["recording", "structure", "figure", "old", "new", "median", "x floor", "p", "moved"]
    shares = ", ".join(f"{MIN_CHANGE[figure] * 100:g}% in {figure}" for figure in MIN_CHANGE)
    slower = sum(tally["slower"] for tally in summary.values())
    headline = f"Against {name}: {moved} of {counted} figures moved"
    if noisy:
        headline += f", {len(noisy)} undecided (noisy)"
    text = [headline,
            f"  moved: Mann-Whitney U p < {ALPHA}, Holm-adjusted over the {len(tested)} tested, and at least {shares}",
            "  recordings paired by content; times judged by their ratio to their floor (gap, and for gap "
            "gap-careful) in each round or pass, so that the machine's speed cancels",
            "  `median`: the change of the median; `x floor`: of the median ratio to the floor, which a time's "
            "verdict is made on",
            "  a time moved only when it moved as much against every other structure of the same rounds "
            "(p the largest of those tests')"]
    text += differences(old_metadata, new_metadata)
    if machine:
        text.append(f"  start-up differs: a program that does nothing moved ({', '.join(machine)}); whole-process "
                    "figures carry that, their ratios to the floor do not")
    if machines_times:
        text.append(f"  {machines_times} time{'s' if machines_times > 1 else ''} moved while the machine differed and "
                    "the structure's instruction count did not (the same work): marked machine, not counted")
    if noisy:
        text.append(f"  undecided: {len(noisy)} figure{'s' if len(noisy) > 1 else ''} whose runs spread (interquartile "
                    f"range over median, up to {max(noisy) * 100:.0f}%) more than the least change they are judged "
                    "by, so that not moving says nothing; "
                    + ("both runs were pinned: compare again on a quieter machine"
                       if old_metadata.get("pin") is not None and new_metadata.get("pin") is not None
                       else "pin the timings to one CPU (--pin CPU) and compare again"))
    text = [wrap(line, width, "  ") for line in text]
    text.append(render(Table("", header, lines, 3), width).lstrip("\n"))
    text.append("")
    text.append("Per structure: geometric mean of new over old, figures moved")
    structures = {}
    for label, tally in summary.items():
        mean = math.exp(sum(tally["logs"]) / len(tally["logs"])) if tally["logs"] else None
        text.append(f"  {printable(label)}: x{number(mean, '.3f')} over {len(tally['logs'])} figures, "
                    f"{tally['moved']} moved ({tally['slower']} slower)")
        structures[label] = {"geometric_mean": mean, "figures": len(tally["logs"]), "moved": tally["moved"],
                             "slower": tally["slower"]}
    data = {"against": name, "moved": moved, "slower": slower, "counted": counted, "undecided": len(noisy),
            "tested": len(tested), "header": header, "lines": lines, "figures": entries, "structures": structures}
    return "\n".join(text), data


def percent(change: Optional[float]) -> str:
    return "" if change is None else number(change * 100, "+.1f") + "%"


def entry(before: Optional[Row], row: Optional[Row], result, p: Optional[float], verdict_: str) -> dict:
    """One figure of the comparison as the results files hold it."""
    shown = row or before
    return {"recording": shown.recording, "structure": shown.structure, "allocator": shown.allocator,
            "build": shown.build, "compiler": shown.compiler, "figure": shown.figure, "history": shown.history,
            "old": None if before is None else before.value, "new": None if row is None else row.value,
            "median_change": None if result is None else finite(result.median_change),
            "floor_change": None if result is None else finite(result.floor_change),
            "spread": None if result is None else finite(result.spread), "p": p, "verdict": verdict_}


def finite(value: Optional[float]) -> Optional[float]:
    return value if value is not None and math.isfinite(value) else None


def figure_label(row: Row) -> str:
    return row.figure if row.history is None else f"{row.figure} K={row.history}"


def format_figure(row: Row) -> str:
    if row.figure == "instructions":
        return f"{row.value / 1e6:.2f} M"
    if row.figure == "edits_per_second":
        return f"{row.value / 1e6:.2f} M/s"
    if row.figure == "peak_rss_kib":
        return f"{row.value / 1024:.2f} MiB"
    return f"{row.value:.2f} {row.unit}"
