"""The end of a run: the tables and the comparison printed, the files written,
the pages' figures rewritten, and a warning for each floor that spread wide."""

from .compare import compared
from .docs import update_docs
from .errors import BenchError, OutputRefused, printable
from .metadata import compilers_metadata, metadata
from .outputs import write_text
from .plan import Plan
from .plot import plot
from .progress import Progress, Start
from .results_csv import to_csv
from .results_json import to_json
from .rows import FLOORS, structure_label
from .table_text import terminal_width
from .tables import is_variant, markdown, tables
from .verdict import MIN_CHANGE, relative_spread


def report(plan: Plan, rows: list, raw: list, start: Start) -> tuple:
    """The tables, the comparison and the files: the comparison's figures,
    the results document as --json writes it, and the noise warnings."""
    args = plan.args
    about = metadata(args, plan.measured, start, plan.rounds)
    if args.history:
        about["history"] = {"every": args.history, "limit_mib": args.history_limit,
                            "exceeded": plan.history_exceeded}
    about.update(compilers_metadata(args))
    if plan.scales:
        about["scale"] = {name: {str(factor): recording for factor, recording in by_factor.items()}
                          for name, by_factor in plan.scales.items()}
    width = terminal_width()
    shown = tables(rows, about, width=width)
    print()
    print("\n\n".join(shown))
    for entry in plan.skipped:
        print(f"skipped {entry['recording']}: {entry['reason']}")
    comparison = None
    if plan.old is not None:
        text, comparison = compared(plan.old, (about, rows), printable(str(args.compare)), width)
        print()
        print(text)
    document = to_json(about, rows, plan.skipped, raw, comparison)
    try:
        if args.json is not None:
            write_text(args.json, document)
        if args.csv is not None:
            write_text(args.csv, to_csv(about, rows, comparison))
        if args.plot is not None:
            plot(rows, args.plot, about)
        if args.markdown is not None:
            write_text(args.markdown, markdown(rows, about, comparison))
        if args.update_docs:
            for line in update_docs(rows, about):
                Progress.note(line)
    except (OSError, RuntimeError, OutputRefused) as error:
        raise BenchError(f"cannot write the results: {printable(str(error))}") from None
    warnings = wide_floors(rows, pinned=args.pin is not None)
    for line in warnings:
        Progress.note(line)
    return comparison, document, warnings


def wide_floors(rows: list, pinned: bool = False) -> list:
    """A warning for each floor whose own rounds or passes spread more than
    the least change a comparison judges a time by: its ratios then carry
    that noise."""
    lines = []
    for row in rows:
        if row.structure not in FLOORS or row.figure not in ("ns_per_edit", "wall_ms") or is_variant(row):
            continue
        spread = relative_spread(row.samples)
        if spread > MIN_CHANGE[row.figure]:
            lines.append(f"warning: {structure_label(row)} on {row.recording} spread {spread * 100:.0f}% in "
                         f"{row.figure} (quartiles {row.low:.2f} to {row.high:.2f} {row.unit}), more than the "
                         f"{MIN_CHANGE[row.figure] * 100:g}% a comparison judges by; "
                         + ("the CPU it was pinned to was busy" if pinned else "--pin CPU steadies it"))
    return lines
