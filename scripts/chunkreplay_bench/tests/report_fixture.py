"""A small results document as a run with --compiler, --allocator, --history
and --compare writes it, and a hostile recording name among its own."""

import random
import sys
from pathlib import Path

# The package from the source tree, without a __pycache__ in it.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parents[2]))

HOSTILE = '<script>alert("x")</script>$\\frac{1}{0}$'
STRUCTURES = {"gap": 1.0, "gap-careful": 0.95, "chunk": 1.9, "rope": 30.0}
COMPILERS = ("g++-12", "clang++-19")


def row(recording: str, structure: str, figure: str, value: float, samples: list, **extra) -> dict:
    ordered = sorted(samples)
    return dict({"recording": recording, "structure": structure, "figure": figure, "value": value,
                 "low": ordered[len(ordered) // 4], "high": ordered[3 * len(ordered) // 4], "minimum": ordered[0],
                 "runs": len(samples), "unit": "", "allocator": "glibc", "build": "pooled", "program": "",
                 "ratio_to_gap": None, "samples": samples, "round_ratios": [], "ratio_to_gap_careful": None,
                 "round_ratios_careful": [], "history": None, "compiler": "", "process_rounds": []}, **extra)


def timed(recording: str, structure: str, figure: str, centre: float, spread: float, seed: int, **extra) -> dict:
    generator = random.Random(seed)
    samples = [centre * (1 + generator.uniform(-spread, spread)) for _ in range(20)]
    return row(recording, structure, figure, sorted(samples)[10], samples, **extra)


def document(speed: float = 1.0, commit: str = "a" * 40, date: str = "2027-01-03T12:00:00+00:00",
             cpu: str = "AMD EPYC", noisy: bool = False) -> dict:
    rows = []
    recordings = {"paper": (260_000, 104_852, "1" * 64), HOSTILE: (5, 12, "2" * 64)}
    for seed, recording in enumerate(recordings):
        for compiler in COMPILERS:
            for structure, share in STRUCTURES.items():
                ratios = {"ratio_to_gap": share, "ratio_to_gap_careful": share / 0.95, "compiler": compiler}
                factor = speed if structure == "chunk" else 1.0
                rows.append(timed(recording, structure, "ns_per_edit", 3 * share * factor,
                                  0.3 if noisy and structure == "rope" else 0.02, seed, unit="ns", **ratios))
                rows.append(timed(recording, structure, "wall_ms", 1 + share * factor, 0.01, seed + 1, unit="ms",
                                  program=f"bench-{structure}-x", **ratios))
                rows.append(row(recording, structure, "peak_rss_kib", 4000 + 100 * share, [4000 + 100 * share] * 4,
                                unit="KiB", **ratios))
                rows.append(row(recording, structure, "instructions", 1.3e7 * share * factor,
                                [1.3e7 * share * factor], unit="Ir", **ratios))
                for every, slowdown in ((1, 20.0), (10, 7.0)):
                    for figure, value in (("history_versions", 260_000 // every),
                                          ("history_extra_rss_kib", 1e5 / every),
                                          ("history_ns_per_edit", 3 * share * slowdown),
                                          ("history_slowdown", slowdown), ("history_read_ns", 5000.0)):
                        rows.append(row(recording, structure, figure, value, [value], history=every,
                                        compiler=compiler))
        for build, allocator in (("pooled", "jemalloc"), ("plain", "glibc")):
            rows.append(timed(recording, "chunk", "ns_per_edit", 6.0, 0.02, seed, unit="ns", build=build,
                              allocator=allocator, compiler=COMPILERS[0], ratio_to_gap=2.0))
    rows.append(timed("start-up", "empty", "wall_ms", 0.7, 0.01, 9, unit="ms", compiler=COMPILERS[0]))
    metadata = {"commit": commit, "dirty": False, "compiler": "c++ (Debian 12.2.0) 12.2.0", "flags": "-O3 -flto",
                "cpu": cpu, "cores": 15, "date": date, "kernel": "Linux", "command": f"bench.sh --label {HOSTILE}",
                "recordings": {name: {"path": f"/traces/{name}.json", "sha256": sha, "edits": edits, "length": length,
                                      "description": {"patches": edits, "singleCharacterInserts": edits // 2,
                                                      "singleCharacterDeletes": edits // 4, "note": HOSTILE}}
                               for name, (edits, length, sha) in recordings.items()},
                "history": {"every": [1, 10], "limit_mib": 2048, "exceeded": []}}
    return {"format": "chunkreplay-bench/1", "metadata": metadata, "skipped": [], "rows": rows, "hyperfine": []}


COMPARISON = [
    {"recording": "paper", "structure": "chunk[g++-12]", "figure": "ns_per_edit", "old": "5.70 ns", "new": "6.90 ns",
     "change": 0.21, "p": 0.001, "verdict": "slower"},
    {"recording": "paper", "structure": "rope[g++-12]", "figure": "wall_ms", "old": 31.0, "new": 30.8,
     "change": -0.006, "p": 0.7, "verdict": "undecided: noisy"},
    {"recording": HOSTILE, "structure": "gap[g++-12]", "figure": "instructions", "old": 1.3e7, "new": 1.1e7,
     "change": -0.15, "p": None, "verdict": "faster"},
]
