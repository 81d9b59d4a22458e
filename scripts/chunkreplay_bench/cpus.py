"""The CPUs a run may use, and a command pinned to one of them."""

import argparse
import os
from typing import Optional


def allowed_cpus() -> list:
    return sorted(os.sched_getaffinity(0))


def cpu_list(cpus: list) -> str:
    """0-3,6 for [0, 1, 2, 3, 6], as taskset and lscpu write them."""
    spans = []
    for cpu in cpus:
        if spans and spans[-1][1] == cpu - 1:
            spans[-1][1] = cpu
        else:
            spans.append([cpu, cpu])
    return ",".join(str(first) if first == last else f"{first}-{last}" for first, last in spans)


def on_cpu(command: list, cpu: Optional[int]) -> list:
    """The command on `cpu` alone; as it is when None."""
    return command if cpu is None else ["taskset", "--cpu-list", str(cpu)] + command


def pinned(command: list, args: argparse.Namespace) -> list:
    """The command on the --pin CPU alone; as it is without --pin."""
    return on_cpu(command, args.pin)


def counting_cpus(args: argparse.Namespace) -> list:
    """The CPUs the instruction counts may take: every allowed one but the
    pinned CPU, where timings run beside them."""
    cpus = allowed_cpus()
    return [cpu for cpu in cpus if cpu != args.pin] or cpus
