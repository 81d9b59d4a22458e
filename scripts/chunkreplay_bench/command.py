"""The run from stage to stage: refusals, builds, measures, tables and files."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time
from typing import Optional

from .arguments import parse_arguments
from .build_stage import build_stage
from .docs import PAGES, rewritten
from .errors import BenchError, OutputRefused, ResultsError, printable
from .history import history_stage
from .in_process import in_process_stage, in_process_variants
from .lock import build_folders_locked
from .outputs import check_target
from .plan import Plan
from .pages import keep_run, list_runs, report_from, resolve_compare, write_run_report, write_store_report
from .progress import Progress, Start
from .recordings import check_recording, collect_recordings, hash_recordings
from .report import report
from .results_json import read_json
from .rows import add_ratios
from .runner import PROJECT
from .scans import scaled_recordings
from .whole_process import replay_cost, whole_process, whole_process_groups


def check_outputs(args: argparse.Namespace, recordings: list) -> None:
    """Each output is a new file or a regular one that is none of the inputs,
    in a folder that can be written, and no two outputs are one file."""
    inputs = [recording.origin for recording in recordings]
    seen = {}
    for option, path in output_options(args):
        try:
            check_target(path, inputs)
        except OutputRefused as error:
            raise BenchError(f"{option} {error}") from None
        folder = path.absolute().parent
        if not folder.is_dir() or not os.access(folder, os.W_OK):
            raise BenchError(f"{option} {printable(str(path))}: cannot write into "
                             f"{printable(str(folder))}")
        key = os.path.normpath(path.absolute())
        if key in seen:
            raise BenchError(f"{option} {printable(str(path))}: is the file of {seen[key]} already")
        seen[key] = option
    if args.html is not None:
        check_folder("--html", args.html)


def check_folder(option: str, folder) -> None:
    """A report's folder: a folder or a new name, never a link."""
    if folder.is_symlink() or (folder.exists() and not folder.is_dir()):
        raise BenchError(f"{option} {printable(str(folder))}: not a folder to write a report into")
    parent = folder.absolute().parent
    if not folder.exists() and not (parent.is_dir() and os.access(parent, os.W_OK)):
        raise BenchError(f"{option} {printable(str(folder))}: cannot make it in {printable(str(parent))}")


def output_options(args: argparse.Namespace) -> list:
    return [(option, path) for option, path in (("--json", args.json), ("--csv", args.csv), ("--plot", args.plot),
                                                ("--markdown", args.markdown)) if path is not None]


def check_docs() -> None:
    """--update-docs: every page's markers are pairs of known names, before
    anything is measured."""
    for page in PAGES:
        path = PROJECT / page
        if path.is_file():
            rewritten(path.read_text(encoding="utf-8"), {}, page)


def prepare(args: argparse.Namespace) -> Plan:
    """Everything that can be refused, refused before anything is built."""
    recordings = collect_recordings(args)
    check_outputs(args, recordings)
    old = None
    if args.compare is not None:
        try:
            old = read_json(resolve_compare(args.store, args.compare))
        except ResultsError as error:
            raise BenchError(str(error)) from None
    for recording in recordings:
        if recording.extra:
            check_recording(recording)
    if args.update_docs:
        check_docs()
    if args.save is not None and (args.store / f"{args.save}.json").exists():
        raise BenchError(f"--save {args.save}: a stored run is named so already in {printable(str(args.store))}")
    if args.store.is_symlink() or (args.store.exists() and not args.store.is_dir()):
        raise BenchError(f"--store {printable(str(args.store))}: not a folder to keep results in")
    recordings, scales = scaled_recordings(recordings, args.scales, args.build_dir / "bench-scaled")
    hash_recordings(recordings)
    plan = Plan(args, recordings, old)
    plan.scales = scales
    return plan


def measure(plan: Plan) -> tuple:
    """The rows of every figure, and hyperfine's exports."""
    args = plan.args
    groups = [] if args.in_process_only else whole_process_groups(plan.measured, args, plan.build_dir,
                                                                   plan.plain_dir)
    progress = Progress()
    progress.plan((len(args.builds) + len(in_process_variants(plan))) * len(plan.measured))
    progress.plan(2 * len(groups))
    if not args.no_valgrind:
        progress.plan(sum(len(programs) for _, programs, _ in groups))
    if args.history:
        progress.plan(sum(len(recording.structures) for recording in plan.measured))
    rows = in_process_stage(plan, progress)
    raw = []
    if groups:
        work = plan.build_dir / "bench-work"
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
        try:
            rows += whole_process(groups, args, progress, work, replay_cost(rows, plan.measured), raw)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    add_ratios(rows)
    if args.history:
        # After the ratios: a gap buffer holding a history is no floor.
        rows += history_stage(plan, progress)
    return rows, raw


# The status of a run whose comparison found what --fail-on names.
FAILED_ON = 3


def without_measuring(args: argparse.Namespace) -> Optional[int]:
    """The modes that measure nothing: a report again, the listing, the
    report over the store."""
    if args.report_from is not None:
        check_folder("--html", args.html)
        print(report_from(resolve_compare(args.store, str(args.report_from)), args.html))
        return 0
    if args.list_runs:
        print(list_runs(args.store))
        return 0
    if args.store_report is not None:
        check_folder("--store-report", args.store_report)
        print(write_store_report(args.store, args.store_report))
        return 0
    return None


def run(args: argparse.Namespace) -> int:
    start = Start()
    status = without_measuring(args)
    if status is not None:
        return status
    if args.commits is not None or args.bisect is not None:
        from .commits import commits_mode
        with build_folders_locked([args.build_dir], create=True):
            return commits_mode(args)
    plan = prepare(args)
    folders = [tree for _, tree in args.builds] + ([plan.plain_dir] if args.allocators else [])
    with build_folders_locked(folders, create=not args.no_build):
        build_stage(plan)
        rows, raw = measure(plan)
        comparison, document, warnings = report(plan, rows, raw, start)
        keep_run(args.store, document, args.save)
        if args.html is not None:
            Progress.note(f"report: {write_run_report(args.html, json.loads(document), warnings, plan.scales)}")
        if args.micro:
            print()
            sys.stdout.flush()
            subprocess.run([str(plan.build_dir / "bin" / "bench-micro")], check=False)
    Progress.note(f"done in {time.monotonic() - start.monotonic:.0f} s")
    if args.fail_on is not None and comparison is not None:
        count = comparison["slower"] if args.fail_on == "slower" else comparison["moved"]
        if count:
            print(f"bench: {count} figure{'s' if count > 1 else ''} {'slower' if args.fail_on == 'slower' else 'moved'}"
                  f" against {printable(str(args.compare))} (--fail-on {args.fail_on})", file=sys.stderr)
            return FAILED_ON
    return 0


def main(argv: list) -> int:
    args = parse_arguments(argv)
    try:
        return run(args)
    except BenchError as error:
        print(f"bench: {error}", file=sys.stderr)
        return 1
    except BrokenPipeError:
        # The reader went away; say nothing more on the closed pipe.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except KeyboardInterrupt:
        return 130
