"""Packages and builds: what a run installs, configures and builds, and the
flags a build was made with."""

import argparse
import json
import re
import shlex
import shutil
from pathlib import Path

from .compilers import compiler_packages, cxx20_refusal
from .errors import BenchError, printable
from .progress import Progress
from .runner import PROJECT, run_logged


ALLOCATOR_PACKAGES = {"jemalloc": "libjemalloc2", "mimalloc": "libmimalloc2.0"}


def install_packages(args: argparse.Namespace, log: Path) -> None:
    extra = ["hyperfine", "time", "libabsl-dev"]
    if not args.no_valgrind:
        extra.append("valgrind")
    extra += [ALLOCATOR_PACKAGES[name] for name in args.allocators if name in ALLOCATOR_PACKAGES]
    if args.plot is not None:
        extra.append("python3-matplotlib")
    # Only the missing ones are installed.
    extra += [package for name in args.compilers for package in compiler_packages(name)]
    Progress.note(f"packages: checking {len(extra)} beside the build's (apt output in {log})")
    run_logged([str(PROJECT / "scripts" / "setup.sh")] + extra, log, "package installation")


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
        refusal = cxx20_refusal(found)
        if refusal is not None:
            raise BenchError(f"--compiler {compiler}: not a C++20 compiler: {printable(refusal)}")
        command.append(f"-DCMAKE_CXX_COMPILER={found}")
    run_logged(command, log, f"configuring {build_dir.name}")


def build(build_dir: Path, targets: list, log: Path) -> None:
    run_logged(["cmake", "--build", str(build_dir), "--target"] + targets, log, f"building in {build_dir.name}")


def without_lto(build_dir: Path) -> None:
    """One line when a compiler's Release build went without link-time
    optimisation, which the others may have had: its figures are then not
    those of the same build."""
    flags = compile_flags(build_dir)
    if flags and "-flto" not in flags:
        Progress.note(f"note: {build_dir.name} is built without link-time optimisation (its compiler or archiver "
                      f"could not; the configure output in {build_dir / 'bench-build.log'} says why)")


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


# Options whose next word is a path or a name of the build's own files.
WITH_ARGUMENT = ("-o", "-c", "-I", "-isystem", "-iquote", "-idirafter", "-include", "-MF", "-MT", "-MQ")


def shell_words(text: str) -> list:
    """A command line split as a shell would, which is how CMake writes it."""
    try:
        return shlex.split(text)
    except ValueError:
        return text.split()


def compile_flags(build_dir: Path) -> str:
    """The flags the replay driver was compiled and linked with, warnings,
    include folders and the build's own paths aside: two build folders of one
    checkout, wherever they are, have the same flags."""
    try:
        entries = json.loads((build_dir / "compile_commands.json").read_text())
        entry = next(entry for entry in entries if entry["file"].endswith("chunkreplay/replay/main.cpp"))
        words = entry["arguments"] if isinstance(entry.get("arguments"), list) else shell_words(entry["command"])
    except (OSError, ValueError, StopIteration, KeyError, TypeError, AttributeError):
        return ""
    kept = []
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
            continue
        if word in WITH_ARGUMENT:
            skip = True
            continue
        if not word.startswith("-") or word.startswith(("-I", "-W")):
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
                    link += [word for word in shell_words(found.group(1)) if word.startswith("-")]
    except OSError:
        pass
    return shlex.join(kept) + (f"; link: {shlex.join(link)}" if link else "")
