"""The run from stage to stage: refusals, builds, measures, tables and files."""

import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path
from typing import Optional

from .arguments import parse_arguments
from .building import build, configure, install_packages, without_lto
from .compare import compared
from .docs import PAGES, rewritten, update_docs
from .errors import BenchError, OutputRefused, ResultsError, printable
from .history import history_stage
from .in_process import in_process_stage, in_process_variants
from .building import read_cache
from .lock import build_folders_locked
from .metadata import compilers_metadata, metadata
from .outputs import check_target, write_text
from .plan import Plan
from .plot import plot
from .progress import Progress, Start
from .recordings import built_structures, check_recording, check_staged, collect_recordings, hash_recordings, read_recordings, stage_recordings
from .results_csv import to_csv
from .results_json import read_json, to_json
from .runner import PROJECT
from .rows import FLOORS, add_ratios, structure_label
from .table_text import terminal_width
from .tables import is_variant, markdown, tables
from .verdict import MIN_CHANGE, relative_spread
from .whole_process import programs_of, replay_cost, whole_process, whole_process_groups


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


def output_options(args: argparse.Namespace) -> list:
    return [(option, path) for option, path in (("--json", args.json), ("--csv", args.csv), ("--plot", args.plot),
                                                ("--markdown", args.markdown)) if path is not None]


def build_programs(measured: list, args: argparse.Namespace, build_dir: Path, plain_dir: Path,
                   want_long: bool) -> None:
    """The compiled programs of the recordings measured, and the plain-malloc
    build tree when allocators are compared."""
    targets = []
    if not args.in_process_only:
        targets.append("bench-empty")
        for recording in measured:
            targets += [program for _, program in programs_of(recording)]
    if args.micro:
        targets.append("bench-micro")
    if targets:
        Progress.note(f"build: {len(targets)} programs in {build_dir.name}")
        build(build_dir, targets, build_dir / "bench-build.log")
    if args.allocators:
        plain_log = plain_dir / "bench-build.log"
        plain_dir.mkdir(parents=True, exist_ok=True)
        plain_log.write_text("")
        Progress.note(f"build: {plain_dir.name} with every chunk and cell from malloc (output in {plain_log})")
        stage_recordings(measured, plain_dir / "bench-recordings")
        configure(plain_dir, plain_log, True, want_long, args.own)
        programs = [] if args.in_process_only else [f"replay-{recording.name}" for recording in measured]
        build(plain_dir, ["replay-bench"] + programs, plain_log)


def check_docs() -> None:
    """--update-docs: every page's markers are pairs of known names, before
    anything is measured."""
    for page in PAGES:
        path = PROJECT / page
        if path.is_file():
            rewritten(path.read_text(encoding="utf-8"), {}, page)


def check_built_with(own: list, build_dir: Path) -> None:
    """With --no-build, each --structure as the build folder was configured
    with it (its header and type), where the folder says: the same name from
    another header would time the old one without a word."""
    cache = read_cache(build_dir)
    if "REPLAY_BENCH_STRUCTURES" not in cache:
        return
    registered = set(cache["REPLAY_BENCH_STRUCTURES"].split(";"))
    for structure in own:
        if structure.cmake() not in registered:
            raise BenchError(f"--structure {structure.name}: {printable(build_dir.name)} was not built with "
                             f"{printable(structure.cmake())}; run without --no-build")


def chosen_structures(args: argparse.Namespace, built: list) -> list:
    """--structures, or every structure of the build, each one the build
    has; every --structure among them."""
    for structure in args.own:
        if structure.name not in built:
            raise BenchError(f"--structure {structure.name}: not in the build's replay-bench (among "
                             f"{','.join(built)}); run without --no-build")
    if args.structures is None:
        return built
    unknown = [name for name in args.structures if name not in built]
    if unknown:
        raise BenchError(f"--structures: {','.join(unknown)} is not among {','.join(built)}")
    return args.structures


def prepare(args: argparse.Namespace) -> Plan:
    """Everything that can be refused, refused before anything is built."""
    recordings = collect_recordings(args)
    check_outputs(args, recordings)
    old = None
    if args.compare is not None:
        try:
            old = read_json(args.compare)
        except ResultsError as error:
            raise BenchError(str(error)) from None
    for recording in recordings:
        if recording.extra:
            check_recording(recording)
    if args.update_docs:
        check_docs()
    hash_recordings(recordings)
    return Plan(args, recordings, old)


def build_stage(plan: Plan) -> None:
    """replay-bench, the recordings it can measure, then their programs."""
    args, build_dir = plan.args, plan.build_dir
    if not args.no_build:
        build_dir.mkdir(parents=True, exist_ok=True)
        install_packages(args, build_dir / "bench-packages.log")
        log = build_dir / "bench-build.log"
        log.write_text("")
        Progress.note(f"build: configuring {build_dir.name} (output in {log})")
        stage_recordings(plan.recordings, build_dir / "bench-recordings")
        configure(build_dir, log, False, plan.want_long, args.own, args.builds[0][0])
        Progress.note("build: replay-bench and replay-trace")
        build(build_dir, ["replay-bench", "replay-trace"], log)
    else:
        check_built_with(args.own, build_dir)
        if not args.in_process_only:
            check_staged(plan.recordings, build_dir / "bench-recordings")
    if not os.access(plan.replay_bench, os.X_OK):
        raise BenchError(f"not built: {plan.replay_bench}")
    structures = chosen_structures(args, built_structures(plan.replay_bench))
    hash_recordings(plan.recordings)
    plan.measured, plan.skipped = read_recordings(plan.replay_bench, plan.recordings, structures)
    if not args.no_build:
        build_programs(plan.measured, args, build_dir, plan.plain_dir, plan.want_long)
    other_compilers(plan, structures)


def other_compilers(plan: Plan, structures: list) -> None:
    """The build of each --compiler after the first, in its own folder: the
    same replay-bench and programs, with the same structures in it."""
    args = plan.args
    if args.compilers:
        without_lto(args.builds[0][1])
    for compiler, build_dir in args.builds[1:]:
        if not args.no_build:
            build_dir.mkdir(parents=True, exist_ok=True)
            log = build_dir / "bench-build.log"
            log.write_text("")
            Progress.note(f"build: configuring {build_dir.name} with {compiler} (output in {log})")
            stage_recordings(plan.recordings, build_dir / "bench-recordings")
            configure(build_dir, log, False, plan.want_long, args.own, compiler)
            Progress.note(f"build: replay-bench and replay-trace with {compiler}")
            build(build_dir, ["replay-bench", "replay-trace"], log)
            build_programs(plan.measured, args, build_dir, plan.plain_dir, plan.want_long)
        elif not args.in_process_only:
            check_staged(plan.recordings, build_dir / "bench-recordings")
        if args.no_build:
            check_built_with(args.own, build_dir)
        tool = build_dir / "bin" / "replay-bench"
        if not os.access(tool, os.X_OK):
            raise BenchError(f"not built: {tool}")
        missing = [name for name in structures if name not in built_structures(tool)]
        if missing:
            raise BenchError(f"{printable(str(tool))} lacks {','.join(missing)}: run without --no-build")
        without_lto(build_dir)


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


def report(plan: Plan, rows: list, raw: list, start: Start) -> Optional[dict]:
    """The tables, the comparison and the files; the comparison's figures."""
    args = plan.args
    about = metadata(args, plan.measured, start, plan.rounds)
    if args.history:
        about["history"] = {"every": args.history, "limit_mib": args.history_limit,
                            "exceeded": plan.history_exceeded}
    about.update(compilers_metadata(args))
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
    try:
        if args.json is not None:
            write_text(args.json, to_json(about, rows, plan.skipped, raw, comparison))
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
    for line in wide_floors(rows):
        Progress.note(line)
    return comparison


def wide_floors(rows: list) -> list:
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
                         f"{MIN_CHANGE[row.figure] * 100:g}% a comparison judges by; --pin CPU steadies it")
    return lines


# The status of a run whose comparison found what --fail-on names.
FAILED_ON = 3


def run(args: argparse.Namespace) -> int:
    start = Start()
    plan = prepare(args)
    folders = [tree for _, tree in args.builds] + ([plan.plain_dir] if args.allocators else [])
    with build_folders_locked(folders, create=not args.no_build):
        build_stage(plan)
        rows, raw = measure(plan)
        comparison = report(plan, rows, raw, start)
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
