"""Running the tools: a command that must succeed, one with its output in a
log, a tool's JSON, a command's own output, and callgrind's count of a
program's instructions. scripts/edit_classes.py runs its programs through
this as well."""

import json
import re
import shlex
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from .errors import BenchError, printable


PROJECT = Path(__file__).resolve().parents[2]


class CommandFailed(BenchError):
    """A command ended with a status other than 0, or callgrind gave no count."""


def run(command: list, **options) -> subprocess.CompletedProcess:
    """The command's result, its output captured; CommandFailed with what it
    said on standard error when it fails."""
    result = subprocess.run(command, capture_output=True, text=True, **options)
    if result.returncode != 0:
        shown = " ".join(str(part) for part in command)
        raise CommandFailed(f"{shown} ended with status {result.returncode}:\n{result.stderr.strip()}")
    return result


# Callgrind's summary line: Ir, then with --branch-sim=yes Bc, Bcm, Bi and
# Bim, trailing counts of 0 left out.
COLLECTED = re.compile(r"^==\d+== Collected : (\d+(?: \d+){0,4})$", re.MULTILINE)


@dataclass(frozen=True)
class Counts:
    """What callgrind collected: instructions and, with its branch
    simulator, mispredicted branches (conditional and indirect)."""
    instructions: int
    mispredicted: int = 0

    def __add__(self, other: "Counts") -> "Counts":
        return Counts(self.instructions + other.instructions, self.mispredicted + other.mispredicted)

    def __sub__(self, other: "Counts") -> "Counts":
        return Counts(self.instructions - other.instructions, self.mispredicted - other.mispredicted)


def callgrind_counts(arguments: list, cpus: Optional[list] = None, env: Optional[dict] = None,
                     branches: bool = False, cwd: Optional[Path] = None) -> Counts:
    """Callgrind's counts for `arguments`: callgrind's own options, then the
    program and its own; mispredicted branches too when `branches`.
    Valgrind's lines go to a log of their own, so that nothing the program
    prints is taken for a count; on `cpus` alone when given."""
    with tempfile.TemporaryDirectory(prefix="replay-callgrind-") as scratch:
        log = Path(scratch) / "valgrind.log"
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", f"--log-file={log}"]
        if branches:
            command.append("--branch-sim=yes")
        command += [str(part) for part in arguments]
        if cpus is not None:
            command = ["taskset", "--cpu-list", ",".join(str(cpu) for cpu in cpus)] + command
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env,
                                errors="replace", cwd=cwd)
        said = log.read_text(encoding="utf-8", errors="replace") if log.exists() else ""
    program = Path(str(next((part for part in arguments if not str(part).startswith("-")), "?"))).name
    if result.returncode != 0:
        tail = (result.stderr.strip() or said.strip())[-300:]
        raise CommandFailed(f"callgrind on {program} failed (status {result.returncode}): {printable(tail)}")
    found = COLLECTED.findall(said)
    if len(found) != 1:
        raise CommandFailed(f"no count of instructions from callgrind for {printable(program)}")
    values = [int(value) for value in found[0].split()] + [0] * 4
    instructions, _, conditional, _, indirect = values[:5]
    return Counts(instructions, conditional + indirect if branches else 0)


def callgrind(arguments: list, cpus: Optional[list] = None, env: Optional[dict] = None,
              cwd: Optional[Path] = None) -> int:
    """Callgrind's count of instructions for `arguments` (callgrind_counts),
    started in `cwd` when given."""
    return callgrind_counts(arguments, cpus, env, cwd=cwd).instructions


# The first line of a failed build that says what went wrong: a compiler's
# "file:line:column: error:", a linker's or CMake's own.
FIRST_ERROR = re.compile(r"(: (fatal )?error: |^CMake Error|: undefined reference to |^ninja: error: )")


def run_logged(command: list, log: Path, what: str, env: Optional[dict] = None, cwd: Optional[Path] = None) -> None:
    """Runs the command with its output appended to the log; when it fails,
    its first error and the log's last lines go to standard error, and
    BenchError names the log."""
    with open(log, "a", encoding="utf-8") as stream:
        stream.write(f"\n$ {shlex.join(command)}\n")
        stream.flush()
        start = stream.tell()
        result = subprocess.run(command, stdout=stream, stderr=subprocess.STDOUT, env=env, cwd=cwd or PROJECT)
    if result.returncode != 0:
        with open(log, "rb") as stream:
            stream.seek(start)
            said = stream.read().decode("utf-8", errors="replace").strip().splitlines()
        first = next((line for line in said if FIRST_ERROR.search(line)), None)
        if first is not None and first not in said[-5:]:
            print(f"  first error: {printable(first)}", file=sys.stderr)
        for line in said[-5:]:
            print(f"  {printable(line)}", file=sys.stderr)
        raise BenchError(f"{what} failed (status {result.returncode}); the whole output is in {log}")


def command_output(command: list) -> str:
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                errors="replace", cwd=PROJECT, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return ""
    return result.stdout.strip() if result.returncode == 0 else ""


def tool_output(text: str, what: str) -> dict:
    try:
        return json.loads(text)
    except ValueError:
        raise BenchError(f"{what} printed no result: {printable(text[:200])}") from None
