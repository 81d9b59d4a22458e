"""The command's HTML pages and its results store: a run's report (from the
run itself or from its results file alone), every run kept in the store, the
listing, and the report over the stored runs with --compare's own test of a
move."""

import json
from pathlib import Path
from typing import Optional

from . import html_report, store
from .errors import BenchError, ResultsError, printable
from .progress import Progress
from .report_rows import ReportError, read_document
from .results_json import read_json
from .rows import FIGURES, Row
from .stats import median
from .verdict import verdict


def comparison_rows(comparison: Optional[dict]) -> list:
    """The comparison's figures as the report's rows: the change shown is
    the one the verdict was made on (of the ratio to the floor for a time,
    else of the median), as a fraction."""
    if not isinstance(comparison, dict) or not isinstance(comparison.get("figures"), list):
        return []
    rows = []
    for entry in comparison["figures"]:
        if not isinstance(entry, dict):
            continue
        change = entry.get("floor_change")
        if change is None:
            change = entry.get("median_change")
        figure = entry.get("figure")
        if entry.get("history") is not None:
            figure = f"{figure} K={entry['history']}"
        structure = entry.get("structure")
        if entry.get("build") not in (None, "pooled") or entry.get("allocator") not in (None, "glibc"):
            structure = f"{structure}-{entry.get('build')}@{entry.get('allocator')}"
        if entry.get("compiler"):
            structure = f"{structure}[{entry['compiler']}]"
        rows.append({"recording": entry.get("recording"), "structure": structure, "figure": figure,
                     "old": entry.get("old"), "new": entry.get("new"), "change": change, "p": entry.get("p"),
                     "verdict": entry.get("verdict")})
    return rows


def write_run_report(folder: Path, document: dict, warnings: list, scales: Optional[dict] = None) -> Path:
    """The report of a results document (as to_json writes it)."""
    comparison = document.get("comparison")
    against = comparison.get("against", "") if isinstance(comparison, dict) else ""
    try:
        return html_report.write_report(document, folder, comparison=comparison_rows(comparison), warnings=warnings,
                                        against=against, scales=scales)
    except (ReportError, OSError) as error:
        raise BenchError(f"--html {printable(str(folder))}: {printable(str(error))}") from None


def report_from(results: Path, folder: Path) -> Path:
    """A report made again from a results file alone, held to the schema
    --compare holds an earlier run to."""
    try:
        read_json(results)
        document = read_document(results)
    except (ResultsError, ReportError) as error:
        raise BenchError(str(error)) from None
    metadata = document.get("metadata") if isinstance(document.get("metadata"), dict) else {}
    return write_run_report(folder, document, list(document.get("warnings") or []), scales_of(metadata))


def scales_of(metadata: dict) -> Optional[dict]:
    """The scan a run made (--scale), as the report takes it: {recording:
    {K: the name of its scaled recording}}."""
    scan = metadata.get("scale")
    if not isinstance(scan, dict):
        return None
    scales = {}
    for name, by_factor in scan.items():
        if isinstance(by_factor, dict):
            scales[name] = {int(factor): recording for factor, recording in by_factor.items()
                            if str(factor).isdigit() and isinstance(recording, str)}
    return scales or None


def keep_run(folder: Path, text: str, name: Optional[str]) -> store.StoredRun:
    """The run's results kept in the store, under `name` or its date and
    commit."""
    try:
        kept = store.save(folder, json.loads(text), name)
    except store.StoreError as error:
        raise BenchError(f"--store: {error}") from None
    Progress.note(f"kept as {kept.name} in {printable(str(folder))}")
    return kept


def resolve_compare(folder: Path, argument: str) -> Path:
    """--compare's earlier run: a stored run's name, or a file."""
    try:
        path = store.resolve(folder, argument)
        if not path.exists() and store.NAME.fullmatch(argument) and not argument.endswith(store.SUFFIX):
            # Neither a file nor a stored run: say so of the store.
            store.lookup(folder, argument)
        return path
    except store.StoreError as error:
        raise BenchError(f"--compare: {error}") from None


def list_runs(folder: Path) -> str:
    runs = store.listing(folder) if folder.is_dir() else []
    if not runs:
        return f"no stored runs in {printable(str(folder))}"
    return store.listing_text(runs)


def sample_row(figure: str, samples: list) -> Row:
    value = median(samples)
    return Row("", "", figure, value, min(samples), max(samples), min(samples), len(samples), unit=FIGURES[figure],
               samples=list(samples))


def moved_test(figure: str):
    """--compare's verdict on one figure's samples of two runs, alone (no
    floor beside it, no adjustment over many figures): (old samples, new
    samples) -> whether it moved."""
    def moved(old: list, new: list) -> bool:
        if not old or not new:
            return False
        return verdict(sample_row(figure, old), sample_row(figure, new)).moved
    return moved


def write_store_report(folder: Path, output: Path) -> Path:
    runs = store.listing(folder) if folder.is_dir() else []
    if not runs:
        raise BenchError(f"--store-report: no stored runs in {printable(str(folder))}")
    try:
        return store.write_store_report(runs, output, {figure: moved_test(figure) for figure in store.MOVED_FIGURES})
    except (store.StoreError, ReportError, OSError) as error:
        raise BenchError(f"--store-report {printable(str(output))}: {printable(str(error))}") from None
