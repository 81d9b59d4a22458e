#!/usr/bin/env python3
"""Benchmarks every text structure on any editing-trace recordings.

For each recording (files, or folders of .json / .json.gz recordings; by
default paper, component and long) it times every structure of the build in
process with replay-bench, in interleaved rounds: the chunk zipper, the plain
and the careful gap buffer, std::string, <ext/rope>, absl::Cord and any
structure handed in with --structure, each holding its final text against the
recording's endContent.
Then it measures the compiled programs of each recording as whole processes
(hyperfine wall time, /usr/bin/time peak RSS, callgrind instructions in
parallel), beside an empty program for the start-up floor. Every figure comes
with its ratios to both gap buffers of the same recording in the same run.

Run through scripts/bench.sh, which is this with Debian's interpreter.
"""

import argparse
import concurrent.futures
import datetime
import filecmp
import gzip
import hashlib
import json
import os
import platform
import random
import re
import shlex
import shutil
import stat
import subprocess
import sys
import threading
import time
import zlib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import bench_results as results  # noqa: E402

PROJECT = Path(__file__).resolve().parent.parent
# The structures are those the build registered (chunkreplay/bench/CMakeLists.txt and
# --structure); replay-bench --list names them, the chunk zipper first.
STRUCTURE_NAME = re.compile(r"[a-z][a-z0-9-]*")
MAX_STRUCTURE_NAME = 40
# Identifiers joined by ::, as a C++ name of a type is written.
TYPE_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*")
# NAME=HEADER:TYPE, split at the '=' and at the last ':' that is not part of
# a '::', as CMake splits REPLAY_BENCH_STRUCTURES.
STRUCTURE_ARGUMENT = re.compile(r"([^=]+)=(.*[^:]):([A-Za-z_][A-Za-z0-9_:]*)", re.S)
# What a header's path cannot hold: it is written into an #include "..." and
# a CMake list.
UNUSABLE_HEADER = re.compile(r'[;"\\\x00-\x1f\x7f]|\$<')
BUILTIN = ("paper", "component")
# Names a recording brought by the user cannot take: they are the built-in
# recordings or would make replay-<name> collide with a tool's target.
RESERVED = {"paper", "component", "long", "trace", "bench", "overflow-test", "core", "driver"}
ALLOCATORS = {"glibc": None, "jemalloc": "libjemalloc.so.2", "mimalloc": "libmimalloc.so.2"}
ALLOCATOR_PACKAGES = {"jemalloc": "libjemalloc2", "mimalloc": "libmimalloc2.0"}
# std::string moves half the document on every edit of long: hours, not seconds.
LONG_WITHOUT = {"string"}

# A compiler is a command name looked up on PATH: it names a build tree and a
# label of the tables and reaches CMake, so no path, no shell metacharacter.
COMPILER_NAME = re.compile(r"[a-z][a-z0-9+._-]*")
MAX_COMPILER_NAME = 40
MAX_COMPILERS = 8
# The Debian packages that bring a compiler command of these names. clang's
# link-time optimisation needs the llvm-ar of its own version: another one
# cannot index its objects, and the build goes without.
COMPILER_PACKAGES = ((re.compile(r"g\+\+(-[0-9]+)?"), ("g++",)), (re.compile(r"clang\+\+(-[0-9]+)?"), ("clang", "llvm")))

# What a build folder's path cannot hold: CMake splits lists at ';', valgrind
# expands '%p' and '%q{...}' in the output file's name, and a newline ends a
# line of the build's files.
UNUSABLE_PATH = re.compile(r"[;%\x00-\x1f\x7f]")

# The recording reader's limit, counted after gzip: hashing stops there too.
MAX_RECORDING_BYTES = 1 << 30
GZIP_MAGIC = b"\x1f\x8b"

STATUS_MISMATCH = 3
STATUS_NOT_SEQUENTIAL = 4


class BenchError(Exception):
    """A one-line reason to stop, printed as 'bench: <reason>'."""


@dataclass
class Recording:
    name: str          # in the tables, and in replay-<name> and bench-<kind>-<name>
    path: Path         # what every tool reads: for the user's recordings, the build's copy once staged
    extra: bool        # brought by the user: copied into the build's recordings folder
    origin: Optional[Path] = None  # as the command line named it
    sha256: str = ""   # of the JSON text, after gzip
    edits: int = 0
    length: int = 0
    end_content: bool = False
    converted: bool = False
    structures: list = field(default_factory=list)
    # What replay-trace --describe says the recording holds; empty where the
    # build has no replay-trace.
    description: dict = field(default_factory=dict)

    def __post_init__(self) -> None:
        if self.origin is None:
            self.origin = self.path


# The whole-process passes: their orders come from this seed, so that a run
# can be repeated as it was; hyperfine's warm-up runs of every program first.
PASS_SEED = 20261224
WARMUP_RUNS = 3


# ---------------------------------------------------------------------------
# Arguments


def parse_arguments(argv: list) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="scripts/bench.sh", description=__doc__.split("\n\n")[0],
        epilog="Progress goes to standard error, the tables to standard output. "
               "Package installation and build output go to log files in the build folder.")
    parser.add_argument("recordings", nargs="*", metavar="RECORDING",
                        help="a recording (.json or .json.gz) or a folder of them (default: paper, component, long)")
    parser.add_argument("--json", type=Path, metavar="FILE", help="write every figure and the run's metadata as JSON")
    parser.add_argument("--csv", type=Path, metavar="FILE", help="write every figure as CSV, one line per figure")
    parser.add_argument("--compare", type=Path, metavar="OLD.json",
                        help="print each figure's change against an earlier --json file, marking moves beyond noise")
    parser.add_argument("--plot", type=Path, metavar="FILE.png",
                        help="draw ns per edit (log scale, quartile bars) and the ratio to gap, with gnuplot")
    parser.add_argument("--markdown", type=Path, metavar="FILE", help="write the tables as Markdown")
    parser.add_argument("--allocator", metavar="LIST",
                        help="comma-separated glibc,jemalloc,mimalloc: the chunk zipper's figures under each, "
                             "pooled and with every block from malloc")
    parser.add_argument("--structure", action="append", default=[], metavar="NAME=HEADER:TYPE",
                        help="also time TYPE, a C++ type defined in HEADER (chunkreplay/bench/text_structure.hpp says what it "
                             "implements), under NAME; repeatable")
    parser.add_argument("--structures", metavar="LIST",
                        help="comma-separated structures to time, among those of the build (replay-bench --list; "
                             "default all)")
    parser.add_argument("--history", action="append", default=[], metavar="K",
                        help="also the price of keeping history: every structure holds the version after every K-th "
                             "edit to the end of the replay (an undo history); K a positive count, repeatable or "
                             "comma-separated (1,10,100,1000)")
    parser.add_argument("--history-limit", type=int, default=HISTORY_LIMIT_MIB, metavar="MIB",
                        help=f"the memory the versions of one structure may take, beyond which its line says so "
                             f"(default {HISTORY_LIMIT_MIB})")
    parser.add_argument("--compiler", metavar="LIST",
                        help="comma-separated C++20 compiler commands such as g++-12,clang++-19: every structure "
                             "built by each, in its own build folder (<build folder>-<compiler>); default the "
                             "machine's c++")
    parser.add_argument("--runs", type=int, default=10,
                        help="whole-process runs per program, at least 4 (default 10): passes that run every "
                             "program of a recording once, in a shuffled order")
    parser.add_argument("--rss-runs", type=int, default=10,
                        help="runs for the peak RSS median, enough for --compare to test (default 10)")
    parser.add_argument("--min-time", type=float, default=0.3,
                        help="seconds of in-process replays per structure and recording, at least 5 replays "
                             "(default 0.3)")
    parser.add_argument("--processes", type=int, default=10,
                        help="replay-bench processes that share the in-process replays of a recording, one after "
                             "the other, their rounds pooled (default 10): how fast one process replays depends on "
                             "where its memory landed, which a single process would fix for the whole run")
    parser.add_argument("--pin", type=int, metavar="CPU",
                        help="run every timed replay and process on this CPU alone (taskset); the instruction "
                             "counts keep to the others")
    parser.add_argument("--in-process-only", action="store_true", help="skip the whole-process figures")
    parser.add_argument("--no-valgrind", action="store_true", help="skip the instruction counts")
    parser.add_argument("--micro", action="store_true", help="also run the Google Benchmark microbenchmarks")
    parser.add_argument("--build-dir", type=Path, default=PROJECT / "build-bench",
                        help="build folder (default build-bench)")
    parser.add_argument("--no-build", action="store_true",
                        help="use the build folder as it is: no package installation, no configure, no build")
    args = parser.parse_args(argv)

    def fail(message: str) -> None:
        parser.error(message)

    if args.runs < 4:
        fail("--runs must be at least 4")
    if args.rss_runs < 1:
        fail("--rss-runs must be at least 1")
    if not 1 <= args.processes <= 100:
        fail("--processes must lie between 1 and 100")
    if not 0 <= args.min_time <= 600:
        fail("--min-time must lie between 0 and 600 seconds")
    if args.pin is not None and args.pin not in allowed_cpus():
        fail(f"--pin {args.pin}: not among the CPUs this run may use ({cpu_list(allowed_cpus())})")
    args.own = own_structures(args.structure, fail)
    args.history = history_counts(args.history, fail)
    if not 1 <= args.history_limit <= MAX_HISTORY_LIMIT_MIB:
        fail(f"--history-limit must lie between 1 and {MAX_HISTORY_LIMIT_MIB} MiB")
    if args.structures is not None:
        args.structures = [item.strip() for item in args.structures.split(",") if item.strip()]
        wrong = [item for item in args.structures if not STRUCTURE_NAME.fullmatch(item)]
        if wrong or not args.structures:
            fail(f"--structures: {results.printable(','.join(wrong) or '(empty)')} is not a list of structure names")
        args.structures = list(dict.fromkeys(args.structures))
    args.allocators = split_list(args.allocator, list(ALLOCATORS), "--allocator", fail) if args.allocator else []
    if args.allocators and args.structures is not None and "chunk" not in args.structures:
        fail("--allocator measures the chunk zipper: keep chunk in --structures")
    args.build_dir = args.build_dir.resolve()
    if UNUSABLE_PATH.search(str(args.build_dir)):
        fail(f"--build-dir {results.printable(str(args.build_dir))}: a build folder's path must hold no ';' "
             "(CMake's list separator), '%' (valgrind expands it) or control characters")
    args.compilers = compilers_option(args.compiler, fail) if args.compiler is not None else []
    if args.compilers and args.allocators:
        fail("--compiler and --allocator: one at a time (each would multiply the other's builds)")
    # (compiler, build folder) of each build; the first is the one every step
    # of a single build reads its recordings' programs and metadata from.
    args.builds = [(name, args.build_dir.parent / f"{args.build_dir.name}-{name}") for name in args.compilers] or [
        ("", args.build_dir)]
    args.build_dir = args.builds[0][1]
    return args


def compilers_option(text: str, fail) -> list:
    """--compiler's commands, each a plain name (never a path: it names a build
    folder and a table's label), on PATH or in a Debian package known to
    bring it."""
    chosen = [item.strip() for item in text.split(",") if item.strip()]
    if not chosen:
        fail("--compiler: no compiler named")
    for name in chosen:
        if not COMPILER_NAME.fullmatch(name) or len(name) > MAX_COMPILER_NAME:
            fail(f"--compiler {results.printable(name)}: a compiler is a command name, a lowercase letter then "
                 f"lowercase letters, digits and '+._-' (at most {MAX_COMPILER_NAME}), such as clang++-19")
        if shutil.which(name) is None and not compiler_packages(name):
            fail(f"--compiler {name}: not on PATH, and no Debian package is known to bring it")
    if len(chosen) != len(set(chosen)):
        fail(f"--compiler {results.printable(text)}: a compiler is named twice")
    if len(chosen) > MAX_COMPILERS:
        fail(f"--compiler: at most {MAX_COMPILERS} compilers")
    return chosen


def compiler_packages(name: str) -> list:
    """g++-12 -> g++-12, clang++-19 -> clang-19 and llvm-19: the packages of
    the command; none for a name of no known package."""
    for pattern, packages in COMPILER_PACKAGES:
        match = pattern.fullmatch(name)
        if match:
            return [package + (match.group(1) or "") for package in packages]
    return []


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


def pinned(command: list, args: argparse.Namespace) -> list:
    """The command on the --pin CPU alone; as it is without --pin."""
    return command if args.pin is None else ["taskset", "--cpu-list", str(args.pin)] + command


def counting_cpus(args: argparse.Namespace) -> list:
    """The CPUs the instruction counts may take: every allowed one but the
    pinned CPU, where timings run beside them."""
    cpus = allowed_cpus()
    return [cpu for cpu in cpus if cpu != args.pin] or cpus


@dataclass
class OwnStructure:
    """A structure handed in with --structure: its header's absolute path."""
    name: str
    header: Path
    type: str

    def cmake(self) -> str:
        return f"{self.name}={self.header}:{self.type}"


def own_structures(arguments: list, fail) -> list:
    """Each --structure NAME=HEADER:TYPE, checked as strictly as the build
    will (the parts reach generated code and CMake), the header taken from
    the folder the command was started in."""
    found = []
    for argument in arguments:
        shown = results.printable(argument)
        match = STRUCTURE_ARGUMENT.fullmatch(argument)
        if not match:
            fail(f"--structure {shown}: not NAME=HEADER:TYPE")
        name, header, type_name = match.groups()
        if not STRUCTURE_NAME.fullmatch(name) or len(name) > MAX_STRUCTURE_NAME:
            fail(f"--structure {shown}: NAME is a lowercase letter, then lowercase letters, digits and '-' "
                 f"(at most {MAX_STRUCTURE_NAME})")
        if name in ("chunk", "empty"):
            fail(f"--structure {shown}: {name} is the benchmark's own row")
        if name in (structure.name for structure in found):
            fail(f"--structure {shown}: {name} is given twice")
        if not TYPE_NAME.fullmatch(type_name) or len(type_name) > 200:
            fail(f"--structure {shown}: TYPE is a C++ name such as my::Document")
        path = Path(header).absolute()
        if UNUSABLE_HEADER.search(str(path)):
            fail(f"--structure {shown}: the header's path holds a ';', '\"', a backslash, '$<' or a control "
                 "character")
        try:
            regular = stat.S_ISREG(path.stat().st_mode)
        except OSError as error:
            fail(f"--structure {shown}: cannot read the header: {results.printable(error.strerror or str(error))}")
        if not regular:
            fail(f"--structure {shown}: the header is not a regular file")
        found.append(OwnStructure(name, path, type_name))
    return found


# The memory one structure's versions may take, in MiB: K = 1 on paper
# would have a gap buffer copy 17 GB.
HISTORY_LIMIT_MIB = 2048
MAX_HISTORY_LIMIT_MIB = 1 << 20
MAX_HISTORY = 1 << 40


def history_counts(values: list, fail) -> list:
    """Each --history K, repeated or comma-separated: positive counts of
    edits, each once, in the order given."""
    counts = []
    for value in values:
        for item in value.split(","):
            item = item.strip()
            if not re.fullmatch(r"[0-9]{1,13}", item) or not 0 < int(item) <= MAX_HISTORY:
                fail(f"--history {results.printable(value)}: K is a count of edits from 1 to {MAX_HISTORY}")
            counts.append(int(item))
    return list(dict.fromkeys(counts))


def split_list(text: str, known: list, option: str, fail) -> list:
    chosen = [item.strip() for item in text.split(",") if item.strip()]
    unknown = [item for item in chosen if item not in known]
    if unknown or not chosen:
        fail(f"{option}: {results.printable(','.join(unknown) or text)} is not among {','.join(known)}")
    return list(dict.fromkeys(chosen))


def output_options(args: argparse.Namespace) -> list:
    return [(option, path) for option, path in (("--json", args.json), ("--csv", args.csv), ("--plot", args.plot),
                                                ("--markdown", args.markdown)) if path is not None]


def check_outputs(args: argparse.Namespace, recordings: list) -> None:
    """Each output is a new file or a regular one that is none of the inputs,
    in a folder that can be written, and no two outputs are one file."""
    inputs = [recording.origin for recording in recordings]
    seen = {}
    for option, path in output_options(args):
        try:
            results.check_target(path, inputs)
        except results.OutputRefused as error:
            raise BenchError(f"{option} {error}") from None
        folder = path.absolute().parent
        if not folder.is_dir() or not os.access(folder, os.W_OK):
            raise BenchError(f"{option} {results.printable(str(path))}: cannot write into "
                             f"{results.printable(str(folder))}")
        key = os.path.normpath(path.absolute())
        if key in seen:
            raise BenchError(f"{option} {results.printable(str(path))}: is the file of {seen[key]} already")
        seen[key] = option


def trace_dir(build_dir: Path) -> Path:
    cache = read_cache(build_dir)
    return Path(cache.get("REPLAY_TRACE_DIR", str(PROJECT.parent / "shared" / "traces")))


def safe_name(stem: str, taken: set) -> str:
    name = re.sub(r"[^A-Za-z0-9_-]+", "_", stem).strip("_-") or "recording"
    name = name[:60]
    candidate = name
    counter = 2
    # A name ending in _trace would make replay-<name> the data-set unit
    # target of another recording (replay-<other>_trace).
    while candidate in taken or candidate in RESERVED or candidate.endswith("_trace"):
        candidate = f"{name}-{counter}"
        counter += 1
    taken.add(candidate)
    return candidate


def recording_stem(path: Path) -> str:
    name = path.name
    for suffix in (".json.gz", ".json", ".gz"):
        if name.endswith(suffix) and len(name) > len(suffix):
            return name[: -len(suffix)]
    return name


def collect_recordings(args: argparse.Namespace) -> list:
    """Every recording named on the command line, checked to exist, before
    anything is built. `long` stands in for the generated recording."""
    traces = trace_dir(args.build_dir)
    builtin = {}
    for name in BUILTIN:
        try:
            builtin[(traces / f"{name}.json").resolve(strict=True)] = name
        except OSError:
            pass
    long_path = args.build_dir / "chunkreplay" / "bench" / "long.json"
    if not args.recordings:
        missing = [name for name in BUILTIN if (traces / f"{name}.json").resolve() not in builtin]
        if missing:
            raise BenchError(f"no {missing[0]}.json in {results.printable(str(traces))} (REPLAY_TRACE_DIR)")
        return [Recording(name, (traces / f"{name}.json").resolve(), False) for name in ("paper", "component")] + [
            Recording("long", long_path, False)]

    files = []
    for argument in args.recordings:
        path = Path(argument)
        if path.is_dir():
            found = sorted(child for child in path.iterdir()
                           if child.is_file() and child.name.endswith((".json", ".json.gz")))
            if not found:
                raise BenchError(f"{results.printable(argument)}: a folder with no .json or .json.gz recordings")
            files.extend(found)
        elif path.is_file():
            files.append(path)
        elif path.exists():
            raise BenchError(f"{results.printable(argument)}: neither a file nor a folder")
        else:
            raise BenchError(f"{results.printable(argument)}: no such file or folder")
    chosen = []
    seen = set()
    taken = set()
    for path in files:
        path = path.absolute()
        real = path.resolve()
        if real in seen:
            continue
        seen.add(real)
        if real in builtin:
            chosen.append(Recording(builtin[real], real, False))
        elif long_path.exists() and real == long_path.resolve():
            chosen.append(Recording("long", long_path, False))
        else:
            chosen.append(Recording(safe_name(recording_stem(path), taken), real, True))
    return chosen


# ---------------------------------------------------------------------------
# Progress, commands, build


class Progress:
    def __init__(self) -> None:
        self.total = 0
        self.done = 0
        self.lock = threading.Lock()

    def plan(self, steps: int) -> None:
        self.total += steps

    def step(self, what: str) -> None:
        with self.lock:
            self.done += 1
            width = len(str(self.total))
            print(f"[{self.done:>{width}}/{self.total}] {what}", file=sys.stderr, flush=True)

    @staticmethod
    def note(what: str) -> None:
        print(what, file=sys.stderr, flush=True)


def run_logged(command: list, log: Path, what: str, env: Optional[dict] = None) -> None:
    with open(log, "a", encoding="utf-8") as stream:
        stream.write(f"\n$ {shlex.join(command)}\n")
        stream.flush()
        result = subprocess.run(command, stdout=stream, stderr=subprocess.STDOUT, env=env, cwd=PROJECT)
    if result.returncode != 0:
        tail = log.read_text(encoding="utf-8", errors="replace").strip().splitlines()[-5:]
        for line in tail:
            print(f"  {results.printable(line)}", file=sys.stderr)
        raise BenchError(f"{what} failed (status {result.returncode}); the whole output is in {log}")


def install_packages(args: argparse.Namespace, log: Path) -> None:
    extra = ["hyperfine", "time", "libabsl-dev"]
    if not args.no_valgrind:
        extra.append("valgrind")
    extra += [ALLOCATOR_PACKAGES[name] for name in args.allocators if name in ALLOCATOR_PACKAGES]
    if args.plot is not None:
        extra.append("gnuplot-nox")
    # Only the missing ones are installed.
    extra += [package for name in args.compilers for package in compiler_packages(name)]
    Progress.note(f"packages: checking {len(extra)} beside the build's (apt output in {log})")
    run_logged([str(PROJECT / "scripts" / "setup.sh")] + extra, log, "package installation")


def recording_hash(path: Path) -> str:
    """SHA-256 of a recording's JSON text, unpacked when it is gzip (told apart
    by its first bytes, as the reader does): one recording, packed or not,
    has one hash."""
    digest = hashlib.sha256()
    total = 0
    try:
        with open(path, "rb") as stream:
            packed = stream.read(2) == GZIP_MAGIC
            stream.seek(0)
            source = gzip.GzipFile(fileobj=stream) if packed else stream
            while chunk := source.read(1 << 20):
                total += len(chunk)
                if total > MAX_RECORDING_BYTES:
                    raise BenchError(f"{results.printable(str(path))}: more than {MAX_RECORDING_BYTES >> 30} GiB of "
                                     "JSON, the reader's limit")
                digest.update(chunk)
    except (OSError, EOFError, zlib.error) as error:
        raise BenchError(f"{results.printable(str(path))}: cannot read: {results.printable(str(error))}") from None
    return digest.hexdigest()


def hash_recordings(recordings: list) -> None:
    for recording in recordings:
        if not recording.sha256 and recording.path.exists():
            recording.sha256 = recording_hash(recording.path)


def staged_name(recording: Recording) -> str:
    return f"{recording.name}{'.json.gz' if recording.origin.name.endswith('.gz') else '.json'}"


def stage_recordings(recordings: list, folder: Path) -> None:
    """Copies the user's recordings, under their safe names, where CMake finds
    them, and points each at its copy. A copy is written only when its content
    differs: it is then newer than every unit built from it, whatever the date
    of the file it came from (Ninja compares dates), and an unchanged
    recording rebuilds nothing."""
    folder.mkdir(parents=True, exist_ok=True)
    wanted = {staged_name(recording): recording for recording in recordings if recording.extra}
    for child in folder.iterdir():
        if child.name not in wanted or child.is_symlink() or not child.is_file():
            if child.is_dir() and not child.is_symlink():
                shutil.rmtree(child)
            else:
                child.unlink()
    for name, recording in wanted.items():
        target = folder / name
        try:
            if not (target.exists() and filecmp.cmp(recording.origin, target, shallow=False)):
                partial = folder / f".{name}.partial"
                shutil.copyfile(recording.origin, partial)
                os.replace(partial, target)
        except OSError as error:
            raise BenchError(f"cannot copy {results.printable(str(recording.origin))} into the build: "
                             f"{results.printable(str(error))}") from None
        recording.path = target


def check_staged(recordings: list, folder: Path) -> None:
    """With --no-build, the programs were built from the copies already in the
    build folder: refused unless each holds the recording named."""
    for recording in recordings:
        if not recording.extra:
            continue
        target = folder / staged_name(recording)
        if not target.is_file() or recording_hash(target) != recording.sha256:
            raise BenchError(f"the programs of {recording.name} were not built from "
                             f"{results.printable(str(recording.origin))}: run without --no-build")
        recording.path = target


def configure(build_dir: Path, log: Path, plain_malloc: bool, long: bool, own: list, compiler: str = "") -> None:
    # Every run names its structures: one of an earlier run is dropped.
    structures = ";".join(structure.cmake() for structure in own)
    command = ["cmake", "-S", str(PROJECT), "-B", str(build_dir), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
               "-DREPLAY_BUILD_TESTS=OFF", "-DREPLAY_BUILD_BENCH=ON", "-DREPLAY_REQUIRE_RECORDINGS=ON",
               f"-DREPLAY_BENCH_STRUCTURES={structures}",
               f"-DREPLAY_BENCH_LONG={'ON' if long else 'OFF'}",
               f"-DREPLAY_PLAIN_MALLOC={'ON' if plain_malloc else 'OFF'}",
               f"-DREPLAY_BENCH_RECORDINGS_DIR={build_dir / 'bench-recordings'}"]
    if compiler:
        found = shutil.which(compiler)
        if found is None:
            raise BenchError(f"--compiler {compiler}: not on PATH after the package installation")
        command.append(f"-DCMAKE_CXX_COMPILER={found}")
    run_logged(command, log, f"configuring {build_dir.name}")


def build(build_dir: Path, targets: list, log: Path) -> None:
    run_logged(["cmake", "--build", str(build_dir), "--target"] + targets, log, f"building in {build_dir.name}")


def programs_of(recording: Recording) -> list:
    """(structure, program) of the compiled programs of one recording, the gap buffers first."""
    order = [name for name in results.FLOORS if name in recording.structures] + [
        name for name in recording.structures if name not in results.FLOORS]
    return [(structure, f"replay-{recording.name}" if structure == "chunk" else f"bench-{structure}-{recording.name}")
            for structure in order]


# ---------------------------------------------------------------------------
# Measuring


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


def tool_output(text: str, what: str) -> dict:
    try:
        return json.loads(text)
    except ValueError:
        raise BenchError(f"{what} printed no result: {results.printable(text[:200])}") from None


def probe(replay_bench: Path, recording: Recording) -> Optional[str]:
    """Reads the recording's edits and final length; the reason it is skipped, if it is."""
    result = subprocess.run([str(replay_bench), "--probe", "--", str(recording.path)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, errors="replace")
    if result.returncode == STATUS_NOT_SEQUENTIAL:
        return results.printable(result.stderr.strip())
    if result.returncode != 0:
        raise BenchError(results.printable(result.stderr.strip() or f"replay-bench status {result.returncode}"))
    figures = tool_output(result.stdout, "replay-bench --probe")
    recording.edits = figures["edits"]
    recording.length = figures["length"]
    recording.end_content = figures["endContent"] == "present"
    recording.converted = figures["converted"]
    recording.description = describe(replay_bench.parent / "replay-trace", recording)
    return None


def describe(replay_trace: Path, recording: Recording) -> dict:
    """replay-trace --describe's figures of the recording, for the tables'
    short form beside it; empty where the build holds no replay-trace."""
    if not os.access(replay_trace, os.X_OK):
        return {}
    result = subprocess.run([str(replay_trace), "--describe", "--", str(recording.path)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, errors="replace")
    if result.returncode != 0:
        raise BenchError(results.printable(result.stderr.strip() or f"replay-trace status {result.returncode}"))
    return tool_output(result.stdout, "replay-trace --describe")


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
        message = results.printable(result.stderr.strip()) or f"status {result.returncode}"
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
                             f"{results.printable(output[:200])}") from None
    rounds["rounds"] = sum(counts)
    rows = []
    for structure, figures in pooled.items():
        if len(figures["samples"]) != sum(counts):
            raise BenchError(f"replay-bench printed {len(figures['samples'])} replays of "
                             f"{results.printable(structure)} in {sum(counts)} rounds")
        row = results.time_row(recording.name, structure, "ns_per_edit", figures["samples"], allocator=allocator,
                               build=build_kind, round_ratios=figures["gap"], round_ratios_careful=figures["careful"],
                               process_rounds=list(counts))
        rows += [row, results.rate_row(row)]
    return rows, rounds


def history_run(replay_bench: Path, recording: Recording, structure: str, every: int,
                args: argparse.Namespace) -> dict:
    """replay-bench --history for one structure and K (0: holding nothing),
    one process each so that each has a peak RSS of its own."""
    command = [str(replay_bench), "--history", str(every), "--structure", structure,
               "--history-limit", str(args.history_limit), "--min-time", str(2 * args.min_time),
               "--name", recording.name]
    figures, output = replay_bench_run(command, recording, args,
                                       f"{structure} on {recording.name} with --history {every}",
                                       "replay-bench --history")
    keys = ("held", "peak_rss_kib", "plain_nanoseconds", "history_nanoseconds", "read_nanoseconds")
    if not isinstance(figures, dict) or not isinstance(figures.get("exceeded"), bool) or (
            not figures["exceeded"] and not all(key in figures for key in keys)):
        raise BenchError(f"replay-bench --history printed a result without its figures: "
                         f"{results.printable(output[:200])}")
    return figures


def history_stage(plan: "Plan", progress: Progress) -> list:
    """Every structure on every recording holding the version after every
    K-th edit, each K against the same process holding nothing. What did not
    fit in --history-limit goes into plan.history_exceeded."""
    rows = []
    for recording in plan.measured:
        for structure in recording.structures:
            progress.step(f"history: {structure} on {recording.name}, K = "
                          f"{', '.join(str(every) for every in plan.args.history)} against none held")
            baseline = history_run(plan.replay_bench, recording, structure, 0, plan.args)
            if baseline["exceeded"]:
                raise BenchError(f"{structure} on {recording.name}: the replay alone takes more than "
                                 f"--history-limit {plan.args.history_limit} MiB")
            for every in plan.args.history:
                held = history_run(plan.replay_bench, recording, structure, every, plan.args)
                if held["exceeded"]:
                    plan.history_exceeded.append({"recording": recording.name, "structure": structure,
                                                  "every": every})
                    continue
                try:
                    rows += results.history_rows(recording.name, structure, every, recording.edits, baseline, held)
                except (KeyError, TypeError, ValueError):
                    raise BenchError("replay-bench --history printed figures it should not: "
                                     f"{results.printable(json.dumps(held)[:200])}") from None
    return rows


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
                             or f"hyperfine failed: {results.printable(result.stderr.strip()[-300:])}")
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
              if program.structure in results.FLOORS and program.allocator == "glibc" and program.build == "pooled"}
    ratios = {}
    for program in programs:
        own = times[shlex.quote(str(program.path))]
        for floor in results.FLOORS:
            base = floors.get((program.compiler, floor))
            if base is None or len(times[base]) != len(own):
                continue
            ratios[program.path, floor] = [mine / theirs for mine, theirs in zip(own, times[base], strict=True)
                                           if theirs > 0]
    return ratios


def failed_program(programs: list, args: argparse.Namespace, env: dict) -> Optional[str]:
    """After hyperfine failed, which says only that a command did: the first
    program that fails when run alone, with what it said."""
    for program in programs:
        result = subprocess.run(pinned([str(program.path)], args), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True, env=env, errors="replace")
        if result.returncode != 0:
            said = results.printable(result.stderr.strip()[-300:]) or "nothing on standard error"
            return f"{program.name} ({program.recording}) failed with status {result.returncode}: {said}"
    return None


def peak_rss(program: Program, args: argparse.Namespace, work: Path, env: dict) -> list:
    sizes = []
    report = work / "rss"
    for _ in range(args.rss_runs):
        result = subprocess.run(pinned(["/usr/bin/time", "-f", "%M", "-o", str(report), str(program.path)], args),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env, errors="replace")
        if result.returncode != 0:
            raise BenchError(f"{program.name} failed: {results.printable(result.stderr.strip())}")
        sizes.append(int(report.read_text().split()[-1]))
    return sizes


def instructions(program: Program, work: Path, cpus: list) -> int:
    output = work / f"callgrind-{program.build}-{program.allocator}-{program.compiler}-{program.name}.out"
    command = ["taskset", "--cpu-list", cpu_list(cpus), "valgrind", "--tool=callgrind",
               f"--callgrind-out-file={output}", str(program.path)]
    result = subprocess.run(command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            env=allocator_env(program.allocator), errors="replace")
    if result.returncode != 0:
        raise BenchError(f"callgrind on {program.name} failed: {results.printable(result.stderr.strip()[-300:])}")
    for line in output.read_text().splitlines():
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1])
    raise BenchError(f"callgrind wrote no total for {program.name}")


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

    def count(self, program: Program) -> results.Row:
        label = f"{program.shown} ({program.recording}" + ("" if program.allocator == "glibc" and
                                                            program.build == "pooled" else
                                                            f", {results.structure_label(program)}") + ")"
        with self.lock:
            self.running.append(program.shown)
        try:
            total = instructions(program, self.work, self.cpus)
        finally:
            with self.lock:
                self.running.remove(program.shown)
                self.left -= 1
                left, running = self.left, list(self.running)
        still = f", running {', '.join(running[:3])}{' ...' if len(running) > 3 else ''}" if running else ""
        self.progress.step(f"instructions: {label} {total / 1e6:.1f} M; {left} left{still}")
        return results.count_row(program.recording, program.structure, "instructions", total, **program.extra())


def timings(groups: list, args: argparse.Namespace, progress: Progress, work: Path, raw: list) -> list:
    rows = []
    for what, programs, allocator in groups:
        env = allocator_env(allocator)
        progress.step(f"whole process: timing {what}, {len(programs)} programs in {args.runs} passes")
        exports = []
        times = wall_times(programs, args, work, env, exports)
        raw += [dict(export, group=what, allocator=allocator) for export in exports]
        ratios = pass_ratios(programs, times)
        progress.step(f"whole process: peak RSS of {what}, {len(programs)} programs x {args.rss_runs} runs")
        for program in programs:
            row = results.time_row(program.recording, program.structure, "wall_ms",
                                   times[shlex.quote(str(program.path))], **program.extra())
            row.round_ratios = ratios.get((program.path, results.FLOORS[0]), [])
            row.round_ratios_careful = ratios.get((program.path, results.FLOORS[1]), [])
            rows.append(row)
            rows.append(results.spread_row(program.recording, program.structure, "peak_rss_kib",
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
    groups = [("start-up", [Program(results.START_UP, "empty", tree / "bin" / "bench-empty", compiler=compiler)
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


# ---------------------------------------------------------------------------
# Metadata


def read_cache(build_dir: Path) -> dict:
    cache = {}
    try:
        for line in (build_dir / "CMakeCache.txt").read_text(encoding="utf-8", errors="replace").splitlines():
            match = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line)
            if match:
                cache[match.group(1)] = match.group(2)
    except OSError:
        pass
    return cache


def command_output(command: list) -> str:
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                errors="replace", cwd=PROJECT, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return ""
    return result.stdout.strip() if result.returncode == 0 else ""


def compile_flags(build_dir: Path) -> str:
    """The flags the replay driver was compiled and linked with, warnings aside."""
    try:
        entries = json.loads((build_dir / "compile_commands.json").read_text())
        command = next(entry["command"] for entry in entries if entry["file"].endswith("chunkreplay/replay/main.cpp"))
    except (OSError, ValueError, StopIteration, KeyError, TypeError):
        return ""
    words = command.split()[1:]
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c"):
            skip = True
            continue
        if word.startswith(("-I", "-W")):
            continue
        kept.append(word)
    link = []
    try:
        ninja = (build_dir / "build.ninja").read_text(errors="replace")
        block = re.search(r"^build bin/bench-empty:.*?(?=^build |\Z)", ninja, re.S | re.M)
        if block:
            for key in ("LINK_FLAGS", "LINK_LIBRARIES"):
                found = re.search(rf"^\s+{key} = (.*)$", block.group(0), re.M)
                if found:
                    link += [word for word in found.group(1).split() if word.startswith("-")]
    except OSError:
        pass
    return " ".join(kept) + (f"; link: {' '.join(link)}" if link else "")


def read_text(path: str) -> str:
    try:
        return Path(path).read_text(encoding="utf-8", errors="replace").strip()
    except OSError:
        return ""


def cpu_state(cpus: list) -> dict:
    """Governor and frequency of the CPUs the run may use, where the kernel
    shows them (a virtual machine often does not), and the caches of the
    first one."""
    governors = {}
    mhz = []
    for cpu in cpus:
        folder = f"/sys/devices/system/cpu/cpu{cpu}/cpufreq"
        governor = read_text(f"{folder}/scaling_governor")
        if governor:
            governors[governor] = governors.get(governor, 0) + 1
        current = read_text(f"{folder}/scaling_cur_freq")
        if current.isdigit():
            mhz.append(int(current) / 1000)
    if not mhz:
        for line in read_text("/proc/cpuinfo").splitlines():
            if line.startswith("cpu MHz"):
                mhz.append(float(line.split(":", 1)[1]))
    caches = []
    for index in sorted(Path(f"/sys/devices/system/cpu/cpu{cpus[0]}/cache").glob("index*")):
        level, kind, size = (read_text(str(index / name)) for name in ("level", "type", "size"))
        if level and size:
            caches.append(f"L{level} {kind.lower()} {size} shared by {read_text(str(index / 'shared_cpu_list'))}")
    return {"governors": governors, "mhz": {"min": min(mhz), "max": max(mhz)} if mhz else {}, "caches": caches}


PACKAGES = ("hyperfine", "valgrind", "time", "libabsl-dev", "libjemalloc2", "libmimalloc2.0", "gnuplot-nox")


def versions() -> dict:
    """The Debian versions of the tools and libraries that make the figures."""
    found = {}
    for package in PACKAGES:
        version = command_output(["dpkg-query", "-W", "-f", "${Version}", package])
        if version:
            found[package] = version
    return found


@dataclass
class Start:
    """When and in which state the run began."""
    monotonic: float = field(default_factory=time.monotonic)
    load: tuple = field(default_factory=os.getloadavg)


def machine(args: argparse.Namespace, start: Start) -> dict:
    cpus = allowed_cpus()
    return {
        "cores": len(cpus),
        "cpus": cpu_list(cpus),
        "cpus_online": os.cpu_count(),
        "pin": args.pin,
        "load_start": [round(value, 2) for value in start.load],
        "load_end": [round(value, 2) for value in os.getloadavg()],
        **cpu_state(cpus),
        "command": shlex.join([sys.argv[0]] + sys.argv[1:]),
        "cwd": os.getcwd(),
        "versions": versions(),
    }


def metadata(args: argparse.Namespace, recordings: list, start: Start, rounds: list) -> dict:
    cache = read_cache(args.build_dir)
    compiler = cache.get("CMAKE_CXX_COMPILER", "c++")
    cpu = ""
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    libc = " ".join(platform.libc_ver()).strip()
    return {
        "commit": command_output(["git", "rev-parse", "HEAD"]),
        "dirty": bool(command_output(["git", "status", "--porcelain", "--untracked-files=no"])),
        "compiler": (command_output([compiler, "--version"]).splitlines() or [compiler])[0],
        "flags": compile_flags(args.build_dir),
        "build_type": cache.get("CMAKE_BUILD_TYPE", ""),
        "options": {key: value for key, value in sorted(cache.items())
                    if key.startswith("REPLAY_") and key not in ("REPLAY_TRACE_DIR", "REPLAY_BENCH_RECORDINGS_DIR")},
        "cpu": cpu or platform.processor(),
        **machine(args, start),
        "kernel": f"{platform.system()} {platform.release()}",
        "allocator": libc or "glibc",
        "allocators": ["glibc"] + [name for name in args.allocators if name != "glibc"],
        "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
        "seconds": round(time.monotonic() - start.monotonic, 1),
        "in_process_min_seconds": args.min_time,
        "in_process_rounds": rounds,
        "hyperfine_runs": args.runs,
        "recordings": {recording.name: {"path": str(recording.origin), "sha256": recording.sha256,
                                        "edits": recording.edits,
                                        "length": recording.length, "endContent": recording.end_content,
                                        "convertedFromCodePoints": recording.converted,
                                        "structures": recording.structures,
                                        "description": recording.description} for recording in recordings},
    }


def compilers_metadata(args: argparse.Namespace) -> dict:
    """With --compiler, each compiler's version and flags, and all versions
    in `compiler`, so that a comparison names a change of any of them."""
    if not args.compilers:
        return {}
    compilers = {}
    for name, tree in args.builds:
        found = read_cache(tree).get("CMAKE_CXX_COMPILER", name)
        compilers[name] = {"command": found,
                           "version": (command_output([found, "--version"]).splitlines() or [found])[0],
                           "flags": compile_flags(tree), "build_dir": str(tree)}
    return {"compiler": "; ".join(f"{name}: {about['version']}" for name, about in compilers.items()),
            "compilers": compilers}


def read_recordings(replay_bench: Path, recordings: list, structures: list) -> tuple:
    """The recordings to measure, each with its edits, length and structures,
    and the ones skipped as not sequential, each with its reason."""
    reading = Progress()
    reading.plan(len(recordings))
    measured = []
    skipped = []
    for recording in recordings:
        reading.step(f"reading {recording.name}")
        reason = probe(replay_bench, recording)
        if reason is not None:
            Progress.note(f"skipping {recording.name}: {reason}")
            skipped.append({"recording": recording.name, "path": str(recording.origin), "sha256": recording.sha256,
                            "reason": reason})
            continue
        recording.structures = [name for name in structures
                                if not (recording.name == "long" and name in LONG_WITHOUT)]
        for name in structures:
            if name not in recording.structures:
                Progress.note(f"{name} on long: left out, each edit would move half of a "
                              f"{recording.length / 1e6:.0f} MB document")
        measured.append(recording)
    if not measured:
        raise BenchError("no sequential recording to measure")
    return measured, skipped


def built_structures(replay_bench: Path) -> list:
    """The structures replay-bench was built with, the chunk zipper first."""
    result = subprocess.run([str(replay_bench), "--list"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            errors="replace")
    names = result.stdout.split()
    if result.returncode != 0 or not names or not all(STRUCTURE_NAME.fullmatch(name) for name in names):
        said = results.printable(result.stderr.strip()[-200:]) or f"status {result.returncode}"
        raise BenchError(f"{results.printable(str(replay_bench))} --list named no structures: {said}")
    return names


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


# ---------------------------------------------------------------------------


@dataclass
class Plan:
    """What one run carries from stage to stage."""
    args: argparse.Namespace
    recordings: list
    old: Optional[tuple]        # (metadata, rows) of --compare
    measured: list = field(default_factory=list)
    skipped: list = field(default_factory=list)
    rounds: list = field(default_factory=list)  # seed and rounds of each in-process run
    history_exceeded: list = field(default_factory=list)  # (recording, structure, K) beyond --history-limit

    @property
    def build_dir(self) -> Path:
        return self.args.build_dir

    @property
    def plain_dir(self) -> Path:
        return self.build_dir.parent / f"{self.build_dir.name}-plain"

    @property
    def replay_bench(self) -> Path:
        return self.build_dir / "bin" / "replay-bench"

    @property
    def want_long(self) -> bool:
        return any(recording.name == "long" for recording in self.recordings)


def prepare(args: argparse.Namespace) -> Plan:
    """Everything that can be refused, refused before anything is built."""
    recordings = collect_recordings(args)
    check_outputs(args, recordings)
    old = None
    if args.compare is not None:
        try:
            old = results.read_json(args.compare)
        except results.ResultsError as error:
            raise BenchError(str(error)) from None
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
    elif not args.in_process_only:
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
        tool = build_dir / "bin" / "replay-bench"
        if not os.access(tool, os.X_OK):
            raise BenchError(f"not built: {tool}")
        missing = [name for name in structures if name not in built_structures(tool)]
        if missing:
            raise BenchError(f"{results.printable(str(tool))} lacks {','.join(missing)}: run without --no-build")
        without_lto(build_dir)


def without_lto(build_dir: Path) -> None:
    """One line when a compiler's Release build went without link-time
    optimisation, which the others may have had: its figures are then not
    those of the same build."""
    flags = compile_flags(build_dir)
    if flags and "-flto" not in flags:
        Progress.note(f"note: {build_dir.name} is built without link-time optimisation (its compiler or archiver "
                      f"could not; the configure output in {build_dir / 'bench-build.log'} says why)")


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
    results.add_ratios(rows)
    if args.history:
        # After the ratios: a gap buffer holding a history is no floor.
        rows += history_stage(plan, progress)
    return rows, raw


def report(plan: Plan, rows: list, raw: list, start: Start) -> None:
    """The tables, the comparison and the files."""
    args = plan.args
    about = metadata(args, plan.measured, start, plan.rounds)
    if args.history:
        about["history"] = {"every": args.history, "limit_mib": args.history_limit,
                            "exceeded": plan.history_exceeded}
    about.update(compilers_metadata(args))
    tables = results.tables(rows, about)
    print()
    print("\n\n".join(tables))
    for entry in plan.skipped:
        print(f"skipped {entry['recording']}: {entry['reason']}")
    if plan.old is not None:
        print()
        print(results.compare(plan.old, (about, rows), results.printable(str(args.compare))))
    try:
        if args.json is not None:
            results.write_text(args.json, results.to_json(about, rows, plan.skipped, raw))
        if args.csv is not None:
            results.write_text(args.csv, results.to_csv(about, rows))
        if args.plot is not None:
            results.plot(rows, args.plot, about)
        if args.markdown is not None:
            results.write_text(args.markdown, results.markdown(rows, about))
    except (OSError, RuntimeError, results.OutputRefused) as error:
        raise BenchError(f"cannot write the results: {results.printable(str(error))}") from None


def run(args: argparse.Namespace) -> int:
    start = Start()
    plan = prepare(args)
    build_stage(plan)
    rows, raw = measure(plan)
    report(plan, rows, raw, start)
    if args.micro:
        print()
        sys.stdout.flush()
        subprocess.run([str(plan.build_dir / "bin" / "bench-micro")], check=False)
    Progress.note(f"done in {time.monotonic() - start.monotonic:.0f} s")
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


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
