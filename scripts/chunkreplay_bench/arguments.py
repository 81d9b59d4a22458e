"""The command line: every option checked before anything is installed or built."""

import argparse
import re
import shutil
import stat
from dataclasses import dataclass
from pathlib import Path

from .compilers import compiler_packages, cxx20_refusal, missing_package
from .cpus import allowed_cpus, cpu_list
from .errors import printable
from .rows import MAX_HISTORY
from .runner import PROJECT


DESCRIPTION = "Benchmarks every text structure on any editing-trace recordings."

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
# a CMake list, where an unmatched '[' or ']' joins it to the next element.
UNUSABLE_HEADER = re.compile(r'[;"\\\[\]\x00-\x1f\x7f]|\$<')

# A compiler is a command name looked up on PATH: it names a build tree and a
# label of the tables and reaches CMake, so no path, no shell metacharacter.
COMPILER_NAME = re.compile(r"[a-z][a-z0-9+._-]*")
MAX_COMPILER_NAME = 40
MAX_COMPILERS = 8

# What a build folder's path cannot hold: CMake splits lists at ';', valgrind
# expands '%p' and '%q{...}' in the output file's name, and a newline ends a
# line of the build's files.
UNUSABLE_PATH = re.compile(r"[;%\x00-\x1f\x7f]")
ALLOCATORS = {"glibc": None, "jemalloc": "libjemalloc.so.2", "mimalloc": "libmimalloc.so.2"}


class OneLineParser(argparse.ArgumentParser):
    """A refused argument is one line on standard error, status 2; --help
    gives the usage."""

    def error(self, message: str):
        self.exit(2, f"{self.prog}: error: {message} (--help lists the options)\n")


def parse_arguments(argv: list) -> argparse.Namespace:
    parser = OneLineParser(
        prog="scripts/bench.sh", description=DESCRIPTION,
        epilog="Progress goes to standard error, the tables to standard output. "
               "Package installation and build output go to log files in the build folder.")
    parser.add_argument("recordings", nargs="*", metavar="RECORDING",
                        help="a recording (.json or .json.gz) or a folder of them (default: paper, component, long)")
    parser.add_argument("--json", type=Path, metavar="FILE", help="write every figure and the run's metadata as JSON")
    parser.add_argument("--csv", type=Path, metavar="FILE", help="write every figure as CSV, one line per figure")
    parser.add_argument("--compare", metavar="OLD",
                        help="print each figure's change against an earlier --json file or stored run (--save), "
                             "marking moves beyond noise")
    parser.add_argument("--html", type=Path, metavar="DIR",
                        help="write the run's report, DIR/index.html and its pictures, readable offline: every "
                             "figure's table and picture, the rounds' distributions, the ratios, the comparison "
                             "and the noise warnings")
    parser.add_argument("--report-from", type=Path, metavar="RUN.json",
                        help="with --html DIR, make the report again from a results file (--json, or a stored "
                             "run's name) and measure nothing")
    parser.add_argument("--store", type=Path, metavar="DIR",
                        help="the results store every run is kept in (default <build folder>/bench-results)")
    parser.add_argument("--save", metavar="NAME",
                        help="keep this run in the store under NAME (default its date and commit); --compare "
                             "takes NAME later")
    parser.add_argument("--list-runs", action="store_true", help="list the stored runs and measure nothing")
    parser.add_argument("--store-report", type=Path, metavar="DIR",
                        help="write a report of every figure over the stored runs, oldest first, marking where "
                             "one moved by --compare's test, and measure nothing")
    parser.add_argument("--commits", metavar="A..B",
                        help="build A and each commit after it up to B, each in a worktree of its own, measure "
                             "its replay programs as whole processes and keep each run in the store")
    parser.add_argument("--bisect", metavar="GOOD..BAD",
                        help="the first commit after GOOD up to BAD where --figure moved against GOOD's")
    parser.add_argument("--figure", default="replay-paper:instructions", metavar="PROGRAM:FIGURE",
                        help="the figure --bisect follows: a replay program and wall_ms or instructions "
                             "(default replay-paper:instructions)")
    parser.add_argument("--repository", type=Path, default=PROJECT, metavar="DIR",
                        help="the git repository whose commits --commits and --bisect build (default this "
                             "checkout)")
    parser.add_argument("--scale", metavar="LIST",
                        help="comma-separated factors K such as 1,10,100: also replay each recording inside a "
                             f"document K times longer (K from 1 to {MAX_SCALE}), and draw the figures against "
                             "the document's length")
    parser.add_argument("--fail-on", choices=("slower", "moved"),
                        help="with --compare, exit with status 3 when a figure is slower (or moved either way) "
                             "beyond noise, for CI")
    parser.add_argument("--update-docs", action="store_true",
                        help="rewrite the figures between the <!-- bench NAME --> markers of README.md, "
                             "docs/cmake.md and docs/benchmarks.md from this run")
    parser.add_argument("--plot", type=Path, metavar="FILE.png",
                        help="draw ns per edit (log scale, quartile bars) and the ratio to gap with matplotlib, "
                             "as PNG, or as SVG for a name ending in .svg")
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

    modes = [option for option, given in (("--report-from", args.report_from), ("--list-runs", args.list_runs),
                                          ("--store-report", args.store_report), ("--commits", args.commits),
                                          ("--bisect", args.bisect)) if given]
    if len(modes) > 1:
        fail(f"{' and '.join(modes)}: one at a time")
    if args.report_from is not None and args.html is None:
        fail("--report-from needs --html DIR")
    if modes and args.recordings and modes[0] in ("--report-from", "--list-runs", "--store-report"):
        fail(f"{modes[0]} measures nothing: no recordings")
    if args.save is not None and not SAVE_NAME.fullmatch(args.save):
        fail(f"--save {printable(args.save)}: a name is a letter or digit, then letters, digits, '.', '_' and '-' "
             "(at most 100), not ending in .json")
    if args.bisect is not None:
        args.bisect_figure = bisect_figure(args.figure, fail)
    args.scales = scales_option(args.scale, fail) if args.scale is not None else []
    if args.fail_on is not None and args.compare is None:
        fail("--fail-on needs --compare OLD.json")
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
            fail(f"--structures: {printable(','.join(wrong) or '(empty)')} is not a list of structure names")
        # A structure handed in is timed whatever the list says.
        args.structures = list(dict.fromkeys(args.structures + [structure.name for structure in args.own]))
    args.allocators = split_list(args.allocator, list(ALLOCATORS), "--allocator", fail) if args.allocator else []
    if args.allocators and args.structures is not None and "chunk" not in args.structures:
        fail("--allocator measures the chunk zipper: keep chunk in --structures")
    args.build_dir = args.build_dir.resolve()
    if UNUSABLE_PATH.search(str(args.build_dir)):
        fail(f"--build-dir {printable(str(args.build_dir))}: a build folder's path must hold no ';' "
             "(CMake's list separator), '%' (valgrind expands it) or control characters")
    args.compilers = compilers_option(args.compiler, fail) if args.compiler is not None else []
    if args.compilers and args.allocators:
        fail("--compiler and --allocator: one at a time (each would multiply the other's builds)")
    # (compiler, build folder) of each build; the first is the one every step
    # of a single build reads its recordings' programs and metadata from.
    args.builds = [(name, args.build_dir.parent / f"{args.build_dir.name}-{name}") for name in args.compilers] or [
        ("", args.build_dir)]
    args.build_dir = args.builds[0][1]
    for option, folder in (("--store", args.store), ("--html", args.html), ("--store-report", args.store_report)):
        if folder is not None and UNUSABLE_PATH.search(str(folder.absolute())):
            fail(f"{option} {printable(str(folder))}: a path with ';', '%' or control characters")
    args.store = (args.store or args.build_dir / "bench-results").absolute()
    if args.commits is not None or args.bisect is not None:
        if args.compilers or args.allocators or args.own or args.history or args.scales or args.micro:
            fail("--commits and --bisect measure each commit's replay programs alone: no --compiler, --allocator, "
                 "--structure, --history, --scale or --micro")
        if args.no_build:
            fail("--commits and --bisect build each commit: no --no-build")
        given = [option for option, value in (("--html", args.html), ("--json", args.json), ("--csv", args.csv),
                                              ("--plot", args.plot), ("--markdown", args.markdown),
                                              ("--compare", args.compare), ("--update-docs", args.update_docs),
                                              ("--in-process-only", args.in_process_only)) if value]
        if given:
            fail(f"--commits and --bisect keep each commit's run in the store: no {given[0]} (--store-report "
                 "draws them, --compare takes any of them later)")
    return args


# A stored run's name (store.NAME).
SAVE_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,99}(?<!\.json)")
MAX_SCALE = 1000
BISECT_FIGURES = ("instructions", "wall_ms")


def scales_option(text: str, fail) -> list:
    """--scale's factors, each a whole number from 1 to MAX_SCALE, once each,
    in increasing order."""
    factors = []
    for item in text.split(","):
        item = item.strip()
        if not re.fullmatch(r"[0-9]{1,4}", item) or not 1 <= int(item) <= MAX_SCALE:
            fail(f"--scale {printable(text)}: each K is a whole number from 1 to {MAX_SCALE}")
        factors.append(int(item))
    return sorted(set(factors))


def bisect_figure(text: str, fail) -> tuple:
    """--figure PROGRAM:FIGURE: a replay program of the trace folder and a
    whole-process figure."""
    program, _, figure = text.partition(":")
    if not re.fullmatch(r"replay-(paper|component)", program) or figure not in BISECT_FIGURES:
        fail(f"--figure {printable(text)}: a program and a figure such as replay-paper:instructions (programs "
             f"replay-paper and replay-component, figures {' and '.join(BISECT_FIGURES)})")
    return program, figure


def compilers_option(text: str, fail) -> list:
    """--compiler's commands, each a plain name (never a path: it names a build
    folder and a table's label), on PATH or in a Debian package known to
    bring it."""
    chosen = [item.strip() for item in text.split(",") if item.strip()]
    if not chosen:
        fail("--compiler: no compiler named")
    for name in chosen:
        if not COMPILER_NAME.fullmatch(name) or len(name) > MAX_COMPILER_NAME:
            fail(f"--compiler {printable(name)}: a compiler is a command name, a lowercase letter then "
                 f"lowercase letters, digits and '+._-' (at most {MAX_COMPILER_NAME}), such as clang++-19")
        if shutil.which(name) is None and not compiler_packages(name):
            fail(f"--compiler {name}: not on PATH, and no Debian package is known to bring it")
    if len(chosen) != len(set(chosen)):
        fail(f"--compiler {printable(text)}: a compiler is named twice")
    if len(chosen) > MAX_COMPILERS:
        fail(f"--compiler: at most {MAX_COMPILERS} compilers")
    for name in chosen:
        found = shutil.which(name)
        if found is None:
            package = missing_package(name)
            if package is not None:
                fail(f"--compiler {name}: not on PATH, and no Debian package is named {package}; nothing installed")
        else:
            refusal = cxx20_refusal(found)
            if refusal is not None:
                fail(f"--compiler {name}: not a C++20 compiler: {printable(refusal)}")
    return chosen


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
        shown = printable(argument)
        match = STRUCTURE_ARGUMENT.fullmatch(argument)
        if not match:
            fail(f"--structure {shown}: not NAME=HEADER:TYPE")
        name, header, type_name = match.groups()
        if not STRUCTURE_NAME.fullmatch(name) or len(name) > MAX_STRUCTURE_NAME:
            fail(f"--structure {shown}: NAME is a lowercase letter, then lowercase letters, digits and '-' "
                 f"(at most {MAX_STRUCTURE_NAME})")
        if name in ("chunk", "chunk-checked", "empty"):
            fail(f"--structure {shown}: {name} is the benchmark's own row")
        if name in (structure.name for structure in found):
            fail(f"--structure {shown}: {name} is given twice")
        if not TYPE_NAME.fullmatch(type_name) or len(type_name) > 200:
            fail(f"--structure {shown}: TYPE is a C++ name such as my::Document")
        path = Path(header).absolute()
        if UNUSABLE_HEADER.search(str(path)):
            fail(f"--structure {shown}: the header's path holds a ';', '\"', '[', ']', a backslash, '$<' or a "
                 "control character")
        try:
            regular = stat.S_ISREG(path.stat().st_mode)
        except OSError as error:
            fail(f"--structure {shown}: cannot read the header: {printable(error.strerror or str(error))}")
        if not regular:
            fail(f"--structure {shown}: the header is not a regular file")
        found.append(OwnStructure(name, path, type_name))
    return found


# The memory one structure's versions may take, in MiB: K = 1 on paper
# would have a gap buffer copy 17 GB.
HISTORY_LIMIT_MIB = 2048
MAX_HISTORY_LIMIT_MIB = 1 << 20


def history_counts(values: list, fail) -> list:
    """Each --history K, repeated or comma-separated: positive counts of
    edits, each once, in the order given."""
    counts = []
    for value in values:
        for item in value.split(","):
            item = item.strip()
            if not re.fullmatch(r"[0-9]{1,13}", item) or not 0 < int(item) <= MAX_HISTORY:
                fail(f"--history {printable(value)}: K is a count of edits from 1 to {MAX_HISTORY}")
            counts.append(int(item))
    return list(dict.fromkeys(counts))


def split_list(text: str, known: list, option: str, fail) -> list:
    chosen = [item.strip() for item in text.split(",") if item.strip()]
    unknown = [item for item in chosen if item not in known]
    if unknown or not chosen:
        fail(f"{option}: {printable(','.join(unknown) or text)} is not among {','.join(known)}")
    return list(dict.fromkeys(chosen))
