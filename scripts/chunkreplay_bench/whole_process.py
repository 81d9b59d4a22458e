"""Measuring whole processes: hyperfine's passes, peak RSS and callgrind's
counts, the counts in parallel beside the timings."""

import argparse
import concurrent.futures
import json
import os
import random
import shlex
import shutil
import subprocess
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from .cpus import counting_cpus, pinned
from .errors import BenchError, printable
from .in_process import allocator_env
from .progress import Progress
from .recordings import Recording
from .rows import FLOORS, Row, START_UP, count_row, spread_row, structure_label, time_row
from .runner import callgrind
from .stats import ratios


# The whole-process passes: their orders come from this seed, so that a run
# can be repeated as it was; hyperfine's warm-up runs of every program first.
PASS_SEED = 20261224
WARMUP_RUNS = 3


@dataclass
class Program:
    recording: str
    structure: str
    path: Path
    allocator: str = "glibc"
    build: str = "pooled"
    compiler: str = ""

    @property
    def name(self) -> str:
        return self.path.name

    @property
    def shown(self) -> str:
        """The program's name, and its compiler's where several built one."""
        return f"{self.name}[{self.compiler}]" if self.compiler else self.name

    def extra(self) -> dict:
        return {"allocator": self.allocator, "build": self.build, "program": self.name, "compiler": self.compiler}


def wall_times(programs: list, args: argparse.Namespace, work: Path, env: dict, raw: list) -> dict:
    """Wall times in ms per program, one per pass, from hyperfine, whose every
    export is kept in `raw`. After a warm-up, each pass runs every program
    once in an order shuffled anew, so that the programs of one pass share
    the machine's state of that moment: the ratio of two programs within a
    pass cancels it, as a round of replay-bench does."""
    # hyperfine splits each command into words as a shell would, so every
    # path goes to it quoted.
    quoted = [shlex.quote(str(program.path)) for program in programs]
    times = {command: [] for command in quoted}
    shuffle = random.Random(PASS_SEED)
    for index in range(-1, args.runs):
        order = list(quoted)
        shuffle.shuffle(order)
        exported = work / "hyperfine.json"
        warming = index < 0
        command = ["hyperfine", "-N", "--style", "none", "--warmup", str(WARMUP_RUNS) if warming else "0",
                   "--runs", "1", "--export-json", str(exported)] + order
        result = subprocess.run(pinned(command, args), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                env=env, errors="replace")
        if result.returncode != 0:
            raise BenchError(failed_program(programs, args, env)
                             or f"hyperfine failed: {printable(result.stderr.strip()[-300:])}")
        export = json.loads(exported.read_text())
        raw.append({"pass": "warm-up" if warming else index, "export": export})
        if warming:
            continue
        for entry in export["results"]:
            times[entry["command"]].extend(value * 1e3 for value in entry["times"])
    return times


def pass_ratios(programs: list, times: dict) -> dict:
    """Each program's ratio to each floor of its group (the same recording and
    compiler) in every pass: {(program path, floor): [ratio per pass]}."""
    floors = {(program.compiler, program.structure): shlex.quote(str(program.path)) for program in programs
              if program.structure in FLOORS and program.allocator == "glibc" and program.build == "pooled"}
    found = {}
    for program in programs:
        own = times[shlex.quote(str(program.path))]
        for floor in FLOORS:
            base = floors.get((program.compiler, floor))
            if base is None or len(times[base]) != len(own):
                continue
            found[program.path, floor] = ratios(own, times[base])
    return found


def failed_program(programs: list, args: argparse.Namespace, env: dict) -> Optional[str]:
    """After hyperfine failed, which says only that a command did: the first
    program that fails when run alone, with what it said."""
    for program in programs:
        result = subprocess.run(pinned([str(program.path)], args), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True, env=env, errors="replace")
        if result.returncode != 0:
            said = printable(result.stderr.strip()[-300:]) or "nothing on standard error"
            return f"{program.name} ({program.recording}) failed with status {result.returncode}: {said}"
    return None


def peak_rss(program: Program, args: argparse.Namespace, work: Path, env: dict) -> list:
    sizes = []
    report = work / "rss"
    for _ in range(args.rss_runs):
        result = subprocess.run(pinned(["/usr/bin/time", "-f", "%M", "-o", str(report), str(program.path)], args),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env, errors="replace")
        if result.returncode != 0:
            raise BenchError(f"{program.name} failed: {printable(result.stderr.strip())}")
        sizes.append(int(report.read_text().split()[-1]))
    return sizes


def instructions(program: Program, cpus: list) -> int:
    return callgrind([program.path], cpus, allocator_env(program.allocator))


def programs_of(recording: Recording) -> list:
    """(structure, program) of the compiled programs of one recording, the gap buffers first."""
    order = [name for name in FLOORS if name in recording.structures] + [
        name for name in recording.structures if name not in FLOORS]
    return [(structure, f"replay-{recording.name}" if structure == "chunk" else f"bench-{structure}-{recording.name}")
            for structure in order]


# From this many cores on, the instruction counts start first and the timings
# begin once at most one count is left running: a core that nothing else
# wanted, and the longest count no longer adds to the run's length.
OVERLAP_CORES = 8


def whole_process(groups: list, args: argparse.Namespace, progress: Progress, work: Path, cost, raw: list) -> list:
    """groups: (what, [Program], allocator); cost(program): a guess of its
    replay's time, to start the slowest counts first. Wall time and peak RSS
    one group after another, instruction counts in parallel across the CPUs
    the run may use."""
    if args.no_valgrind:
        return timings(groups, args, progress, work, raw)
    programs = sorted((program for _, members, _ in groups for program in members), key=lambda program: -cost(program))
    cpus = counting_cpus(args)
    counts = Counts(programs, progress, work, cpus)
    Progress.note(f"instructions: {len(programs)} callgrind counts on {len(cpus)} CPUs, the longest first")
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(cpus)) as pool:
        if len(cpus) < OVERLAP_CORES:
            rows = timings(groups, args, progress, work, raw)
            return rows + list(pool.map(counts.count, programs))
        futures = [pool.submit(counts.count, program) for program in programs]
        try:
            while True:
                pending = [future for future in futures if not future.done()]
                for future in futures:
                    if future.done() and future.exception() is not None:
                        raise future.exception()
                if len(pending) <= 1:
                    break
                concurrent.futures.wait(pending, return_when=concurrent.futures.FIRST_COMPLETED)
            rows = timings(groups, args, progress, work, raw)
            return rows + [future.result() for future in futures]
        except BaseException:
            for future in futures:
                future.cancel()
            raise


class Counts:
    """The instruction counts, each announced when it ends with how many are
    left and which still run: the long ones take most of a minute."""

    def __init__(self, programs: list, progress: Progress, work: Path, cpus: list) -> None:
        self.left = len(programs)
        self.running = []
        self.lock = threading.Lock()
        self.progress = progress
        self.work = work
        self.cpus = cpus

    def count(self, program: Program) -> Row:
        label = f"{program.shown} ({program.recording}" + ("" if program.allocator == "glibc" and
                                                            program.build == "pooled" else
                                                            f", {structure_label(program)}") + ")"
        with self.lock:
            self.running.append(program.shown)
        try:
            total = instructions(program, self.cpus)
        finally:
            with self.lock:
                self.running.remove(program.shown)
                self.left -= 1
                left, running = self.left, list(self.running)
        still = f", running {', '.join(running[:3])}{' ...' if len(running) > 3 else ''}" if running else ""
        self.progress.step(f"instructions: {label} {total / 1e6:.1f} M; {left} left{still}")
        return count_row(program.recording, program.structure, "instructions", total, **program.extra())


def timings(groups: list, args: argparse.Namespace, progress: Progress, work: Path, raw: list) -> list:
    rows = []
    for what, programs, allocator in groups:
        env = allocator_env(allocator)
        progress.step(f"whole process: timing {what}, {len(programs)} programs in {args.runs} passes")
        exports = []
        times = wall_times(programs, args, work, env, exports)
        raw += [dict(export, group=what, allocator=allocator) for export in exports]
        per_pass = pass_ratios(programs, times)
        progress.step(f"whole process: peak RSS of {what}, {len(programs)} programs x {args.rss_runs} runs")
        for program in programs:
            row = time_row(program.recording, program.structure, "wall_ms",
                           times[shlex.quote(str(program.path))], **program.extra())
            row.round_ratios = per_pass.get((program.path, FLOORS[0]), [])
            row.round_ratios_careful = per_pass.get((program.path, FLOORS[1]), [])
            rows.append(row)
            rows.append(spread_row(program.recording, program.structure, "peak_rss_kib",
                                   peak_rss(program, args, work, env), **program.extra()))
    return rows


def replay_cost(rows: list, measured: list):
    """A program's replay time as measured in process: which counts take longest."""
    edits = {recording.name: recording.edits for recording in measured}
    per_edit = {(row.recording, row.structure, row.allocator, row.build, row.compiler): row.value
                for row in rows if row.figure == "ns_per_edit"}

    def cost(program: Program) -> float:
        key = (program.recording, program.structure, program.allocator, program.build, program.compiler)
        return per_edit.get(key, 0.0) * edits.get(program.recording, 0)
    return cost


def whole_process_groups(measured: list, args: argparse.Namespace, build_dir: Path, plain_dir: Path) -> list:
    """(what, [Program], allocator) for each hyperfine call: the start-up row,
    each recording's programs, then the chunk zipper under each allocator."""
    # Every compiler's programs of one recording in one group: hyperfine's
    # passes take them all, so load falls on each build alike.
    groups = [("start-up", [Program(START_UP, "empty", tree / "bin" / "bench-empty", compiler=compiler)
                            for compiler, tree in args.builds], "glibc")]
    for recording in measured:
        groups.append((recording.name, [Program(recording.name, structure, tree / "bin" / program, compiler=compiler)
                                        for compiler, tree in args.builds
                                        for structure, program in programs_of(recording)], "glibc"))
    for allocator in args.allocators:
        for recording in measured:
            programs = [Program(recording.name, "chunk", directory / "bin" / f"replay-{recording.name}",
                                allocator, build_kind)
                        for build_kind, directory in (("pooled", build_dir), ("plain", plain_dir))
                        if (allocator, build_kind) != ("glibc", "pooled")]
            groups.append((f"{recording.name}, chunk under {allocator}", programs, allocator))
    missing = [str(program.path) for _, programs, _ in groups for program in programs
               if not os.access(program.path, os.X_OK)]
    if missing:
        raise BenchError(f"not built: {', '.join(missing[:5])}")
    for tool in ("hyperfine", "/usr/bin/time") + (() if args.no_valgrind else ("valgrind",)):
        if shutil.which(tool) is None:
            raise BenchError(f"{tool} is missing (scripts/setup.sh {tool.split('/')[-1]} installs it)")
    return groups
