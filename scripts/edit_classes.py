#!/usr/bin/env python3
"""Rewrites the edit-class table of docs/benchmarks.md from callgrind's counts.

For each recording (paper, component) it builds bench-classes-<recording> in a
Release build, counts the edits of each class, and runs the program under
callgrind with its branch simulator (--branch-sim=yes) once per structure and
class with collection off at the start: the program collects only that
class's edits (chunkreplay/bench/edit_classes.cpp), instructions and
mispredicted branches (conditional and indirect) alike. The run with the
structure "none" collects the toggles alone; its counts are taken off the
others. The table goes between the two marker comments of the page, which is
made with a short section when it does not exist.
"""

import argparse
import os
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from chunkreplay_bench.runner import CommandFailed as Failure, Counts, callgrind_counts, run

PROJECT = Path(__file__).resolve().parent.parent
BEGIN = "<!-- edit-classes begin -->"
END = "<!-- edit-classes end -->"
RECORDINGS = ("paper", "component")
CLASSES = ("append", "gap", "backspace", "forward", "rest")
CLASS_NAMES = {
    "append": "typing appended in place",
    "gap": "typing into the gap",
    "backspace": "backspace at the chunk's end",
    "forward": "forward delete of the after head",
    "rest": "the rest",
}
# The structure's argument, its column, and the whole program it stands for.
STRUCTURES = (
    # The checked rules, which any recording can take; their classes add up
    # to their program's count, as the proven ones do to replay-<recording>'s.
    ("zipper", "chunk zipper (checked rules)", "bench-chunk-checked-{}"),
    ("gap", "gap buffer", "bench-gap-{}"),
    ("gap-careful", "careful gap buffer", "bench-gap-careful-{}"),
)

SECTION = f"""## Where the instructions go, per class of edit

The instructions and the mispredicted branches per edit that each structure
spends on each class of edit, counted by callgrind (its branch simulator,
`--branch-sim=yes`). The class of an edit is the path that the rules take
for it, read from the chunk zipper's buffer just before the edit
(`chunkreplay/bench/edit_class.hpp`); the gap buffers are charged for the very same
edits, each edit with its clipping:

- typing appended in place: an insertion at the cursor that joins the chunk
  before the cursor (its length and the text's at most 1,024) and goes into
  the room behind its bytes, the chunk held by nothing else and without a gap;
- typing into the gap: an insertion strictly inside the chunk before the
  cursor, whose text joins it and fills the gap that the keystroke before
  left at that very place;
- backspace at the chunk's end: a deletion that ends at the cursor and starts
  strictly inside the chunk before it, which is cut to its prefix where it
  lies (held by nothing else, no gap, the prefix not joining the chunk
  behind it);
- forward delete of the after head: a deletion from the cursor that ends
  strictly inside the chunk after it, which loses its head where it lies
  (held by nothing else, no gap);
- the rest: every other edit, the same rule cases on their longer paths
  (a copy, a gap to close) among them, and every edit that deletes and
  inserts at once.

The chunk zipper's column is its checked rules (`bench-chunk-checked-<recording>`,
replay-<recording> with every check made), the rules that any recording can
take. What the proven policy of paper's and component's units takes off in all
is the last figure of each recording's notes below the table; the next section
reads the proven paths of `replay-paper` one instruction at a time.

`scripts/edit_classes.py` regenerates the table below; see its `--help`.

{BEGIN}
{END}
"""


def collected(command):
    """Callgrind's counts for the command, with its branch simulator."""
    return callgrind_counts(command, branches=True)


def class_counts(program):
    lines = run([str(program), "counts"]).stdout.split("\n")
    counts = {}
    for line in lines:
        if line:
            name, value = line.split(" ")
            counts[name] = int(value)
    if set(counts) != {"edits", *CLASSES}:
        raise Failure(f"{program} counts: unexpected lines {lines}")
    if sum(counts[name] for name in CLASSES) != counts["edits"]:
        raise Failure(f"{program} counts: the classes do not add up to the {counts['edits']} edits")
    return counts


def measure(bin_dir, recording, pool):
    program = bin_dir / f"bench-classes-{recording}"
    counts = class_counts(program)
    runs = {}
    for name in CLASSES:
        if counts[name] == 0:
            continue
        for structure in ("none",) + tuple(structure for structure, _, _ in STRUCTURES):
            runs[structure, name] = pool.submit(
                collected, ["--collect-atstart=no", str(program), structure, name])
    wholes = {structure: pool.submit(collected, [str(bin_dir / pattern.format(recording))])
              for structure, _, pattern in STRUCTURES}
    wholes["proven"] = pool.submit(collected, [str(bin_dir / f"replay-{recording}")])
    wholes["empty"] = pool.submit(collected, [str(bin_dir / "bench-empty")])
    spent = {}
    for (structure, name), counted in runs.items():
        if structure != "none":
            spent[structure, name] = counted.result() - runs["none", name].result()
    whole = {structure: counted.result() for structure, counted in wholes.items()}
    return counts, spent, whole, whole.pop("empty")


def per_edit(value, edits, digits=1):
    return f"{value / edits:.{digits}f}" if edits else "–"


def ratio(value, floor):
    return f"{value / floor:.2f}" if floor else "–"


NONE = Counts(0, 0)


def table(results):
    columns = [column for _, column, _ in STRUCTURES]
    head = (["recording", "class", "edits"] + [f"{column}: instructions" for column in columns] + ["zipper / careful"]
            + [f"{column}: mispredicted" for column in columns] + ["zipper / careful"])
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * 2 + "---:|" * (len(head) - 2)]
    notes = []
    branch_notes = []
    for recording, (counts, spent, whole, empty) in results.items():
        for name in CLASSES + ("all",):
            edits = counts["edits"] if name == "all" else counts[name]
            cells = [recording, "all edits" if name == "all" else CLASS_NAMES[name], f"{edits:,}"]
            totals = []
            for structure, _, _ in STRUCTURES:
                if name == "all":
                    total = sum((spent.get((structure, each), NONE) for each in CLASSES), NONE)
                else:
                    total = spent.get((structure, name), NONE)
                totals.append(total)
            cells += [per_edit(total.instructions, edits) for total in totals]
            cells.append(ratio(totals[0].instructions, totals[2].instructions) if edits else "–")
            cells += [per_edit(total.mispredicted, edits, 3) for total in totals]
            cells.append(ratio(totals[0].mispredicted, totals[2].mispredicted) if edits else "–")
            if name == "all":
                cells = [f"**{cell}**" for cell in cells]
            lines.append("| " + " | ".join(cells) + " |")
        sums = []
        branches = []
        for structure, column, pattern in STRUCTURES:
            total = sum((spent.get((structure, each), NONE) for each in CLASSES), NONE)
            outside = whole[structure] - empty
            sums.append(f"{column} {total.instructions:,} against {outside.instructions:,} of "
                        f"`{pattern.format(recording)}` "
                        f"({(total.instructions - outside.instructions) / counts['edits']:+.1f} per edit)")
            branches.append(f"{column} {total.mispredicted:,} against {whole[structure].mispredicted:,} of "
                            f"`{pattern.format(recording)}`")
        proven = whole.get("proven")
        if proven is not None:
            sums.append(f"`replay-{recording}` itself, under the proven policy, {proven.instructions - empty.instructions:,} "
                        f"({(proven.instructions - whole['zipper'].instructions) / counts['edits']:+.1f} per edit "
                        "against the checked rules)")
            branches.append(f"`replay-{recording}` itself, under the proven policy, {proven.mispredicted:,}, "
                            f"{ratio(proven.mispredicted, whole['gap-careful'].mispredicted)} times "
                            "the careful gap buffer's program")
        notes.append(f"- {recording}: " + "; ".join(sums) + ".")
        branch_notes.append(f"- {recording}: " + "; ".join(branches) + ".")
    return "\n".join(lines + [
        "",
        "Instructions and mispredicted branches (conditional and indirect, callgrind's `--branch-sim=yes`) per "
        "edit, the toggles' own counts (the structure `none`) taken off. Each structure's sum of instructions over "
        "the classes, beside its whole program's count less the empty program's "
        f"({empty.instructions:,}, `bench-empty`):",
        "",
    ] + notes + [
        "",
        "Callgrind's branch predictor learns only from the branches it collects, so a class's mispredictions are "
        "those of its edits replayed as if no other class came between them. What the classes' sums leave out of "
        "the whole program's count is the start-up's "
        f"({empty.mispredicted:,}) and the mispredictions at the changes from one class to the next:",
        "",
    ] + branch_notes + [
        "",
        "A difference is work that wrapping each edit in callgrind's toggles adds to, or takes from, the loop "
        "around the edits: the replay loop's own steps are left out, and the toggles may change how the compiler "
        "keeps a loop's values in registers. Spread over all the edits, a column is off by about its difference per edit.",
        "",
        "Made by `scripts/edit_classes.py`.",
    ])


def rewrite(page, text):
    if page.exists():
        content = page.read_text(encoding="utf-8")
    else:
        content = "# Benchmarks\n\n" + SECTION
    if content.count(BEGIN) != 1 or content.count(END) != 1 or content.index(BEGIN) > content.index(END):
        if BEGIN in content or END in content:
            raise Failure(f"{page}: the markers {BEGIN} and {END} are not one pair in order")
        content = content.rstrip("\n") + "\n\n" + SECTION
    start = content.index(BEGIN) + len(BEGIN)
    content = content[:start] + "\n" + text + "\n" + content[content.index(END):]
    page.parent.mkdir(parents=True, exist_ok=True)
    partial = page.with_name(page.name + ".partial")
    partial.write_text(content, encoding="utf-8")
    partial.replace(page)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", type=Path, default=PROJECT / "build",
                        help="the Release build to use, configured by the release preset when it is the "
                             "default and missing (default: build/)")
    parser.add_argument("--page", type=Path, default=PROJECT / "docs" / "benchmarks.md",
                        help="the page to rewrite (default: docs/benchmarks.md)")
    parser.add_argument("--print", action="store_true", help="print the table instead of rewriting the page")
    args = parser.parse_args()
    try:
        run([str(PROJECT / "scripts" / "setup.sh"), "valgrind"])
        build = args.build_dir.resolve()
        if not (build / "CMakeCache.txt").exists():
            if build != (PROJECT / "build").resolve():
                raise Failure(f"{args.build_dir} is not a configured build folder")
            run(["cmake", "--preset", "release"], cwd=PROJECT)
        cache = (build / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace")
        if "CMAKE_BUILD_TYPE:STRING=Release" not in cache:
            raise Failure(f"{args.build_dir} is not a Release build")
        targets = ["bench-empty"]
        for recording in RECORDINGS:
            targets += [f"bench-classes-{recording}", f"replay-{recording}"]
            targets += [pattern.format(recording) for _, _, pattern in STRUCTURES]
        run(["cmake", "--build", str(build), "-j", "4", "--target"] + targets)
        # Each count is a process of its own: several at once, within the cores.
        with ThreadPoolExecutor(max_workers=max(1, min(4, os.cpu_count() or 1))) as pool:
            results = {recording: measure(build / "bin", recording, pool) for recording in RECORDINGS}
        text = table(results)
        if args.print:
            print(text)
        else:
            rewrite(args.page, text)
            print(f"{args.page}: the edit-class table rewritten")
    except Failure as failure:
        print(f"edit_classes.py: {failure}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"edit_classes.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
