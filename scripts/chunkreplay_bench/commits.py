"""Each commit of a range built in a worktree of its own and its replay
programs measured as whole processes, each run kept in the store; and a
bisect of one figure between two commits.

The replay programs are the interface every commit shares: each commit's
own build makes replay-paper and replay-component from the recordings in
REPLAY_TRACE_DIR, and each ends silent with status 0, so their wall time
and instructions reach back through the whole history. A commit's code runs
only inside its worktree: its CMake, its build and its programs."""

import argparse
import datetime
import os
import platform
import re
import shutil
import subprocess
import time
from pathlib import Path
from typing import Callable, Optional

from .cpus import on_cpu
from .errors import BenchError, printable
from .pages import keep_run, moved_test
from .progress import Progress
from .recordings import recording_hash, recording_stem, trace_dir
from .results_json import to_json
from .rows import count_row, time_row
from .runner import callgrind, run_logged

# What a revision may look like on the command line: no option, no range, no
# path of its own; git then says whether it names a commit.
REVISION = re.compile(r"[A-Za-z0-9][A-Za-z0-9._/~^@{}-]{0,199}")
# Each commit is a build: a longer range is a mistake, not a plan.
MAX_COMMITS = 200
# The recordings every commit's build makes a program of.
PROGRAMS = ("paper", "component")


def git(repository: Path, *arguments: str) -> str:
    result = subprocess.run(["git", "-C", str(repository), *arguments], capture_output=True, text=True,
                            errors="replace")
    if result.returncode != 0:
        raise BenchError(f"git {arguments[0]} in {printable(str(repository))}: "
                         f"{printable(result.stderr.strip().splitlines()[-1] if result.stderr.strip() else '')}")
    return result.stdout.strip()


def revision(repository: Path, name: str, option: str) -> str:
    """The full hash of the commit `name` names; refused unless it is a plain
    revision naming one commit."""
    if not REVISION.fullmatch(name) or ".." in name:
        raise BenchError(f"{option}: {printable(name)} is not a revision")
    found = subprocess.run(["git", "-C", str(repository), "rev-parse", "--verify", "--quiet", "--end-of-options",
                            f"{name}^{{commit}}"], capture_output=True, text=True)
    if found.returncode != 0 or not re.fullmatch(r"[0-9a-f]{40,64}", found.stdout.strip()):
        raise BenchError(f"{option}: {printable(name)} names no commit of {printable(str(repository))}")
    return found.stdout.strip()


def commit_range(repository: Path, written: str, option: str) -> list:
    """A..B: A, then each commit after it up to B along B's first parents,
    oldest first (A is the range's baseline)."""
    if written.count("..") != 1 or "..." in written:
        raise BenchError(f"{option}: {printable(written)} is not a range A..B")
    first, last = (revision(repository, side, option) for side in written.split(".."))
    if first == last:
        raise BenchError(f"{option}: {printable(written)} holds no commit after its first")
    if subprocess.run(["git", "-C", str(repository), "merge-base", "--is-ancestor", first, last],
                      capture_output=True).returncode != 0:
        raise BenchError(f"{option}: {printable(written)}: the first is not an ancestor of the last")
    inside = git(repository, "rev-list", "--reverse", "--first-parent", "--ancestry-path", f"{first}..{last}").split()
    commits = [first] + inside
    if len(commits) > MAX_COMMITS:
        raise BenchError(f"{option}: {printable(written)} holds {len(commits)} commits, more than {MAX_COMMITS}")
    return commits


def traces(args: argparse.Namespace, folder: Path) -> Path:
    """The run's recordings as a trace folder every commit reads:
    paper.json and component.json, the run's own when it names them (by
    file name), else the build's REPLAY_TRACE_DIR's."""
    chosen = {}
    for argument in args.recordings:
        path = Path(argument)
        name = recording_stem(path)
        if not path.is_file() or name not in PROGRAMS or not path.name.endswith(".json"):
            raise BenchError(f"--commits: {printable(argument)}: every commit builds replay-paper and "
                             "replay-component from paper.json and component.json; name a recording so")
        chosen[name] = path
    if not chosen:
        source = trace_dir(args.build_dir)
        chosen = {name: source / f"{name}.json" for name in PROGRAMS if (source / f"{name}.json").is_file()}
        if not chosen:
            raise BenchError(f"--commits: no paper.json or component.json in {printable(str(source))}")
    folder.mkdir(parents=True, exist_ok=True)
    for child in folder.iterdir():
        child.unlink()
    for name, path in chosen.items():
        shutil.copyfile(path, folder / f"{name}.json")
    return folder


class Commit:
    """One commit checked out in a worktree of its own under `work`, built
    there by its own build."""

    def __init__(self, repository: Path, commit: str, work: Path) -> None:
        self.repository = repository
        self.commit = commit
        self.folder = work / commit[:12]
        self.log = work / f"{commit[:12]}.log"

    def check_out(self) -> None:
        self.remove()
        git(self.repository, "worktree", "add", "--detach", "--force", str(self.folder), self.commit)

    def build(self, names: list, trace_folder: Path) -> dict:
        """{recording: its replay program}, built by this commit's CMake."""
        self.check_out()
        self.log.write_text("")
        build = self.folder / "build"
        configure = ["cmake", "-S", str(self.folder), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                     f"-DREPLAY_TRACE_DIR={trace_folder}", "-DREPLAY_BUILD_TESTS=OFF", "-DREPLAY_BUILD_BENCH=OFF"]
        run_logged(configure, self.log, f"configuring {self.commit[:12]}", cwd=self.folder)
        run_logged(["cmake", "--build", str(build), "--target", *[f"replay-{name}" for name in names]], self.log,
                   f"building {self.commit[:12]}", cwd=self.folder)
        found = {}
        for name in names:
            path = next((candidate for candidate in (build / "bin" / f"replay-{name}", build / f"replay-{name}")
                         if candidate.is_file()), None)
            if path is None:
                raise BenchError(f"{self.commit[:12]}'s build made no replay-{name}")
            found[name] = path
        return found

    def remove(self) -> None:
        subprocess.run(["git", "-C", str(self.repository), "worktree", "remove", "--force", str(self.folder)],
                       capture_output=True)
        if self.folder.exists():
            shutil.rmtree(self.folder)
        subprocess.run(["git", "-C", str(self.repository), "worktree", "prune"], capture_output=True)


def wall_samples(program: Path, runs: int, cpu: Optional[int], folder: Path) -> list:
    """The program's wall time in ms, `runs` times, started in its worktree;
    a run that is not silent with status 0 is not the replay the figure
    names."""
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        result = subprocess.run(on_cpu([str(program)], cpu), capture_output=True, cwd=folder, timeout=600)
        elapsed = (time.perf_counter() - start) * 1000
        if result.returncode != 0 or result.stdout or result.stderr:
            raise BenchError(f"{program.name} ended with status {result.returncode} and "
                             f"{len(result.stdout) + len(result.stderr)} bytes of output, not as a replay ends")
        samples.append(elapsed)
    return samples


def measure(programs: dict, args: argparse.Namespace, folder: Path, figures: tuple) -> list:
    rows = []
    for name, path in programs.items():
        program = f"replay-{name}"
        if "wall_ms" in figures:
            rows.append(time_row(name, "chunk", "wall_ms", wall_samples(path, args.runs, args.pin, folder),
                                 program=program))
        if "instructions" in figures:
            cpus = None if args.pin is None else [cpu for cpu in os.sched_getaffinity(0) if cpu != args.pin] or None
            rows.append(count_row(name, "chunk", "instructions", callgrind([path], cpus, cwd=folder),
                                  program=program))
    return rows


def document_of(repository: Path, commit: str, rows: list, trace_folder: Path, args: argparse.Namespace) -> str:
    """One commit's run as a results file, in the form a run writes, so that
    the store, --compare and the reports take it as any other."""
    cpu = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
                if line.startswith("model name")), platform.processor())
    compiler = shutil.which("c++")
    version = subprocess.run([compiler, "--version"], capture_output=True, text=True).stdout if compiler else ""
    recordings = {}
    for path in sorted(trace_folder.glob("*.json")):
        recordings[path.stem] = {"path": str(path), "sha256": recording_hash(path), "length": 0}
    metadata = {
        "commit": commit, "commit_date": git(repository, "log", "-1", "--format=%cI", commit), "dirty": False,
        "subject": git(repository, "log", "-1", "--format=%s", commit)[:200],
        "compiler": (version.splitlines() or ["c++"])[0], "flags": "the commit's own Release build",
        "build_type": "Release", "cpu": cpu, "cores": os.cpu_count(),
        "kernel": f"{platform.system()} {platform.release()}", "pin": args.pin,
        "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="microseconds"),
        "hyperfine_runs": args.runs, "recordings": recordings,
        "source": "a commit's own build of its replay programs, measured as whole processes",
    }
    return to_json(metadata, rows, [])


def commits_mode(args: argparse.Namespace) -> int:
    repository = args.repository.resolve()
    if not repository.is_dir() or git(repository, "rev-parse", "--is-inside-work-tree") != "true":
        raise BenchError(f"--repository {printable(str(args.repository))}: not a git checkout")
    option = "--commits" if args.commits is not None else "--bisect"
    commits = commit_range(repository, args.commits or args.bisect, option)
    work = args.build_dir / "bench-commits"
    work.mkdir(parents=True, exist_ok=True)
    trace_folder = traces(args, work / "traces")
    names = sorted(path.stem for path in trace_folder.glob("*.json"))
    figures = ("wall_ms",) + (() if args.no_valgrind else ("instructions",))
    progress = Progress()
    measured = {}

    def run_commit(commit: str) -> Optional[list]:
        if commit in measured:
            return measured[commit]
        checkout = Commit(repository, commit, work)
        progress.step(f"{commit[:12]}: build and measure {', '.join(f'replay-{name}' for name in names)}")
        try:
            programs = checkout.build(names, trace_folder)
            rows = measure(programs, args, checkout.folder, figures)
        except BenchError as error:
            Progress.note(f"{commit[:12]}: {error}")
            rows = None
        finally:
            checkout.remove()
        if rows is not None:
            keep_run(args.store, document_of(repository, commit, rows, trace_folder, args),
                     f"{args.save}-{commit[:12]}" if args.save else None)
        measured[commit] = rows
        return rows

    if args.commits is not None:
        progress.plan(len(commits))
        for commit in commits:
            run_commit(commit)
        built = sum(rows is not None for rows in measured.values())
        Progress.note(f"{built} of {len(commits)} commits built and measured, kept in {printable(str(args.store))}")
        return 0 if built else 1
    program, figure = args.bisect_figure
    if figure not in figures:
        raise BenchError(f"--figure {program}:{figure}: not measured with --no-valgrind")
    recording = program.removeprefix("replay-")
    if recording not in names:
        raise BenchError(f"--figure {program}:{figure}: no {recording}.json among the run's recordings")

    def samples(commit: str) -> list:
        rows = run_commit(commit)
        if rows is None:
            raise BenchError(f"--bisect: {commit[:12]} does not build its replay programs; bisect within a range "
                             "that does")
        return next(row.samples for row in rows if row.recording == recording and row.figure == figure)

    progress.plan(2 + max(0, (len(commits) - 2).bit_length()))
    first = bisect(commits, samples, moved_test(figure), lambda text: Progress.note(text))
    if first is None:
        print(f"{program} {figure}: not moved between {commits[0][:12]} and {commits[-1][:12]}")
        return 0
    subject = git(repository, "log", "-1", "--format=%s", first)
    print(f"{program} {figure}: first moved at {first} {printable(subject)[:200]}")
    return 0


def bisect(commits: list, samples: Callable[[str], list], moved: Callable[[list, list], bool],
           said: Callable[[str], None] = lambda text: None) -> Optional[str]:
    """The first commit of `commits` (oldest first, the first the baseline)
    whose figure moved against the baseline's, assuming that once moved it
    stays moved; None when the last has not moved."""
    baseline = samples(commits[0])
    if not moved(baseline, samples(commits[-1])):
        return None
    low, high = 0, len(commits) - 1  # commits[low] has not moved, commits[high] has
    while high - low > 1:
        middle = (low + high) // 2
        if moved(baseline, samples(commits[middle])):
            high = middle
        else:
            low = middle
        said(f"bisect: between {commits[low][:12]} and {commits[high][:12]}")
    return commits[high]
