"""Measuring in process: replay-bench's interleaved rounds, pooled over
several processes, under each allocator."""

import argparse
import os
import subprocess
from pathlib import Path
from typing import Optional

from .arguments import ALLOCATORS
from .errors import BenchError, printable
from .plan import Plan
from .progress import Progress
from .probing import as_named
from .recordings import Recording
from .rows import rate_row, time_row
from .runner import tool_output


STATUS_MISMATCH = 3


def allocator_env(allocator: str) -> dict:
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    library = ALLOCATORS[allocator]
    if library is not None:
        env["LD_PRELOAD"] = find_library(library)
    return env


def find_library(name: str) -> str:
    for folder in ["/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64", "/usr/lib"]:
        candidate = Path(folder) / name
        if candidate.exists():
            return str(candidate)
    raise BenchError(f"{name} is not installed")


def replay_bench_run(command: list, recording: Recording, args: argparse.Namespace, what: str, tool: str,
                     env: Optional[dict] = None) -> tuple:
    """One replay-bench run on the recording, pinned where asked: its figures
    and what it printed. A final text that differs ends the run with
    replay-bench's own line, which names the structure and the recording."""
    if args.pin is not None:
        command = command + ["--pin", str(args.pin)]
    result = subprocess.run(command + ["--", str(recording.path)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, errors="replace", env=env)
    if result.returncode != 0:
        message = printable(as_named(result.stderr.strip(), recording)) or f"status {result.returncode}"
        if result.returncode == STATUS_MISMATCH:
            raise BenchError(message.removeprefix("replay-bench: "))
        raise BenchError(f"{what} failed: {message}")
    return tool_output(result.stdout, tool), result.stdout


def in_process(replay_bench: Path, recording: Recording, structures: list, args: argparse.Namespace,
               allocator: str = "glibc", build_kind: str = "pooled") -> tuple:
    """The ns-per-edit and edits-per-second rows of each structure, from
    replay-bench runs in interleaved rounds: each round replays the recording
    once with every structure, in a shuffled order, until the time is spent,
    so that load which changes during the run falls on every structure alike,
    and each ratio to gap is the median of the rounds' own ratios. The rounds
    are shared by --processes runs, one after the other, and pooled: the same
    build replays at one of two speeds from process to process (where its
    memory landed), so one process alone would give every round of a run one
    of them. Also the runs' seeds and rounds."""
    # As much replaying in all as the structures would have had one by one.
    seconds = args.min_time * len(structures) / args.processes
    # At least five rounds in all, as one process would make, and two in
    # each process, after replay-bench's untimed warm-up round: a process's
    # median of one round is one round's noise.
    least = max(2, -(-5 // args.processes))
    command = [str(replay_bench), "--structure", ",".join(structures), "--min-time", str(seconds),
               "--min-rounds", str(least), "--name", recording.name]
    pooled = {}
    counts = []
    rounds = {"seeds": [], "cpu": None, "processes": args.processes}
    for _ in range(args.processes):
        figures, output = replay_bench_run(command, recording, args, f"{','.join(structures)} on {recording.name}",
                                           "replay-bench", allocator_env(allocator))
        try:
            for entry in figures["structures"]:
                into = pooled.setdefault(entry["structure"], {"samples": [], "gap": [], "careful": []})
                into["samples"] += [float(value) for value in entry["samples_ns_per_edit"]]
                into["gap"] += [float(value) for value in entry.get("ratio_to_gap_per_round", [])]
                into["careful"] += [float(value) for value in entry.get("ratio_to_gap_careful_per_round", [])]
            rounds["seeds"].append(figures["seed"])
            counts.append(int(figures["rounds"]))
            rounds["cpu"] = figures["cpu"]
        except (KeyError, TypeError, ValueError):
            raise BenchError(f"replay-bench printed a result without its figures: "
                             f"{printable(output[:200])}") from None
    rounds["rounds"] = sum(counts)
    rows = []
    for structure, figures in pooled.items():
        if len(figures["samples"]) != sum(counts):
            raise BenchError(f"replay-bench printed {len(figures['samples'])} replays of "
                             f"{printable(structure)} in {sum(counts)} rounds")
        row = time_row(recording.name, structure, "ns_per_edit", figures["samples"], allocator=allocator,
                       build=build_kind, round_ratios=figures["gap"], round_ratios_careful=figures["careful"],
                       process_rounds=list(counts))
        rows += [row, rate_row(row)]
    return rows, rounds


def in_process_stage(plan: Plan, progress: Progress) -> list:
    """Every structure on every recording in interleaved rounds, then the
    chunk zipper under each allocator, pooled and plain. Each run's seed and
    rounds go into plan.rounds."""
    rows = []
    for recording in plan.measured:
        for compiler, tree in plan.args.builds:
            by = f", built by {compiler}" if compiler else ""
            progress.step(f"in process: {', '.join(recording.structures)} on {recording.name}{by}, "
                          "in interleaved rounds")
            found, rounds = in_process(tree / "bin" / "replay-bench", recording, recording.structures, plan.args)
            for row in found:
                row.compiler = compiler
            rows += found
            plan.rounds.append(dict(rounds, recording=recording.name, allocator="glibc", build="pooled",
                                    **({"compiler": compiler} if compiler else {})))
        for allocator, build_kind, tool in in_process_variants(plan):
            progress.step(f"in process: chunk on {recording.name}, {build_kind} build under {allocator}")
            found, rounds = in_process(tool, recording, ["chunk"], plan.args, allocator, build_kind)
            rows += found
            plan.rounds.append(dict(rounds, recording=recording.name, allocator=allocator, build=build_kind))
    return rows


def in_process_variants(plan: Plan) -> list:
    variants = []
    for allocator in plan.args.allocators:
        variants += [(allocator, "pooled", plan.replay_bench),
                     (allocator, "plain", plan.plain_dir / "bin" / "replay-bench")]
    return [variant for variant in variants if variant[:2] != ("glibc", "pooled")]
