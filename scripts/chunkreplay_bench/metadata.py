"""What a run records about itself: commit, compiler, flags, machine, load
and recordings."""

import argparse
import datetime
import os
import platform
import shlex
import sys
import time
from pathlib import Path

from .building import compile_flags, read_cache
from .cpus import allowed_cpus, cpu_list
from .progress import Start
from .runner import command_output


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


PACKAGES = ("hyperfine", "valgrind", "time", "libabsl-dev", "libjemalloc2", "libmimalloc2.0", "python3-numpy",
            "python3-scipy", "python3-statsmodels", "python3-matplotlib")


def versions() -> dict:
    """The Debian versions of the tools and libraries that make the figures."""
    found = {}
    for package in PACKAGES:
        version = command_output(["dpkg-query", "-W", "-f", "${Version}", package])
        if version:
            found[package] = version
    return found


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
        # As the user typed it: scripts/bench.sh runs the package.
        "command": shlex.join(["scripts/bench.sh"] + sys.argv[1:]),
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
        "commit_date": command_output(["git", "log", "-1", "--format=%cI", "HEAD"]),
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
                                        "description": recording.description, "typingPatches": recording.typing}
                       for recording in recordings},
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
