"""The build stage: replay-bench and its programs for every compiler, or,
with --no-build, the checks that the build holds what the run asks for."""

import argparse
import os
from pathlib import Path

from .building import build, configure, install_packages, read_cache, without_lto
from .errors import BenchError, printable
from .plan import Plan
from .probing import built_structures, read_recordings
from .progress import Progress
from .recordings import hash_recordings
from .staging import check_staged, stage_recordings
from .whole_process import programs_of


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
