"""The benchmark command on small recordings: what it writes and refuses.

Runs the command (python3 -m chunkreplay_bench, as scripts/bench.sh does) in
process-only mode against the replay-bench of the
build named by REPLAY_BENCH_BUILD_DIR, so nothing is built and no timing is
asserted; the checks are on the rows, files and lines the command produces.
"""

import csv
import gzip
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

PROJECT = Path(__file__).resolve().parents[3]
# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(PROJECT / "scripts"))
from chunkreplay_bench.arguments import parse_arguments  # noqa: E402
from chunkreplay_bench.compilers import compiler_packages  # noqa: E402
from chunkreplay_bench.compare import compare  # noqa: E402
from chunkreplay_bench.errors import BenchError  # noqa: E402
from chunkreplay_bench.outputs import write_text  # noqa: E402
from chunkreplay_bench.probing import built_structures, typing_patches  # noqa: E402
from chunkreplay_bench.recordings import Recording, recording_hash, safe_name  # noqa: E402
from chunkreplay_bench.staging import stage_recordings  # noqa: E402
from chunkreplay_bench.results_csv import to_csv  # noqa: E402
from chunkreplay_bench.results_json import FORMAT, read_json, to_json  # noqa: E402
from chunkreplay_bench.rows import (FIGURES, FLOOR_FIELDS, Row, START_UP, add_ratios, count_row,  # noqa: E402
                                    rate_row, spread_row, time_row)
from chunkreplay_bench.stats import holm, mann_whitney  # noqa: E402
from chunkreplay_bench.tables import tables, typing_share, whole_process_table  # noqa: E402
from chunkreplay_bench.verdict import verdict  # noqa: E402
from chunkreplay_bench.whole_process import Program, programs_of, wall_times  # noqa: E402

BUILD = Path(os.environ.get("REPLAY_BENCH_BUILD_DIR", PROJECT / "build"))


def sanitized(build: Path) -> bool:
    try:
        return "REPLAY_SANITIZE:BOOL=ON" in (build / "CMakeCache.txt").read_text(errors="replace").splitlines()
    except OSError:
        return False
# The tests' own replay-bench: gap and the structures of own_structure_test.hpp.
OWN = BUILD / "own-structure-test"
OWN_HEADER = PROJECT / "chunkreplay" / "bench" / "own_structure_test.hpp"
# The command as scripts/bench.sh runs it, under this interpreter.
# Each run is kept in a store: the tests' own, not the build folder's.
STORE = tempfile.TemporaryDirectory(prefix="bench-test-store-")
COMMAND = [sys.executable, "-m", "chunkreplay_bench", "--store", STORE.name]
ENVIRONMENT = dict(os.environ, PYTHONPATH=str(PROJECT / "scripts"), PYTHONDONTWRITEBYTECODE="1")


def structures_of(build: Path) -> list:
    try:
        return built_structures(build / "bin" / "replay-bench")
    except (OSError, BenchError):
        return []


STRUCTURES = set(structures_of(BUILD))

TYPED = {"startContent": "", "endContent": "hello world!",
         "txns": [{"patches": [[0, 0, "helo"], [3, 0, "l"]]}, {"patches": [[5, 0, " wrld"], [7, 0, "o"], [11, 0, "!"]]}]}
CONCURRENT = {"kind": "concurrent", "endContent": "ab",
              "txns": [{"parents": [], "agent": 0, "patches": [[0, 0, "a"]]},
                       {"parents": [0], "agent": 1, "patches": [[1, 0, "b"]]}]}


def bench(*arguments: str, build: Path = BUILD) -> subprocess.CompletedProcess:
    command = COMMAND + ["--no-build", "--in-process-only",
               "--min-time", "0", "--build-dir", str(build)] + list(arguments)
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=240,
                          env=ENVIRONMENT)


class Folder:
    """A temporary folder of recordings written as JSON."""

    def __init__(self, **recordings: dict) -> None:
        self.scratch = tempfile.TemporaryDirectory(prefix="bench-test-")
        self.path = Path(self.scratch.name)
        self.recordings = self.path / "recordings"
        self.recordings.mkdir()
        for name, recording in recordings.items():
            (self.recordings / f"{name}.json").write_text(json.dumps(recording))

    def __enter__(self) -> "Folder":
        return self

    def __exit__(self, *_) -> None:
        self.scratch.cleanup()


def reader_refuses_concurrent() -> bool:
    with Folder(concurrent=CONCURRENT) as folder:
        probe = subprocess.run([str(BUILD / "bin" / "replay-bench"), "--probe", str(folder.recordings / "concurrent.json")],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return probe.returncode == 4


@unittest.skipUnless((BUILD / "bin" / "replay-bench").exists(), f"no replay-bench in {BUILD}")
class BenchCommandTest(unittest.TestCase):
    def test_results_files_carry_every_recording_and_structure(self) -> None:
        second = dict(TYPED, txns=TYPED["txns"] + [{"patches": [[0, 6, ""], [99, 0, "?"]]}], endContent="world!?")
        with Folder(typed=TYPED, cut=second) as folder:
            out_json, out_csv = folder.path / "r.json", folder.path / "r.csv"
            run = bench("--json", str(out_json), "--csv", str(out_csv), str(folder.recordings))
            self.assertEqual(run.returncode, 0, run.stderr)

            metadata, rows = read_json(out_json)
            pairs = {(row.recording, row.structure, row.figure) for row in rows}
            expected = {(recording, structure, figure) for recording in ("cut", "typed") for structure in STRUCTURES
                        for figure in ("ns_per_edit", "edits_per_second")}
            self.assertEqual(pairs, expected)
            self.assertEqual(len(rows), len(expected))
            for key in ("commit", "dirty", "compiler", "flags", "build_type", "cpu", "cores", "kernel", "allocator",
                        "date", "cpus", "load_start", "load_end", "command"):
                self.assertIn(key, metadata)
            self.assertEqual(metadata["cores"], len(os.sched_getaffinity(0)))
            document = json.loads(out_json.read_text())
            self.assertIsInstance(document["metadata"]["versions"], dict)
            self.assertEqual(document["hyperfine"], [])
            per_edit = {(line.recording, line.structure): line for line in rows if line.figure == "ns_per_edit"}
            for line in rows:
                self.assertEqual(line.runs, len(line.samples))
                if line.figure == "edits_per_second":
                    # The least rate is the slowest replay's, not the median's.
                    slowest = max(per_edit[(line.recording, line.structure)].samples)
                    self.assertAlmostEqual(line.minimum, 1e9 / slowest, places=3)
            self.assertEqual(metadata["recordings"]["typed"]["edits"], 5)
            self.assertEqual(metadata["recordings"]["typed"]["length"], 12)
            # replay-trace --describe's figures beside them: three of the five
            # inserts are one character, the tables' "typing" of 60%.
            description = metadata["recordings"]["typed"]["description"]
            self.assertEqual((description["patches"], description["singleCharacterInserts"]), (5, 3))
            self.assertEqual(typing_share(metadata["recordings"]["typed"]), "60.0%")
            self.assertEqual(metadata["recordings"]["cut"]["length"], 7)
            hashes = {name: hashlib.sha256((folder.recordings / f"{name}.json").read_bytes()).hexdigest()
                      for name in ("cut", "typed")}
            self.assertEqual({name: metadata["recordings"][name]["sha256"] for name in hashes}, hashes)
            gap = [row for row in rows if row.structure == "gap" and row.figure == "ns_per_edit"]
            self.assertTrue(all(row.ratio_to_gap == 1.0 for row in gap))
            # One run of interleaved rounds per recording: every structure has
            # a time and a ratio to each gap buffer for each round, and the
            # ratio shown is the median of the rounds' ratios, not the ratio
            # of the medians.
            for recording in ("cut", "typed"):
                timed = [per_edit[(recording, structure)] for structure in STRUCTURES]
                self.assertEqual(len({line.runs for line in timed}), 1)
                for line in timed:
                    for floor_name, (ratio_field, rounds_field) in FLOOR_FIELDS.items():
                        per_round = getattr(line, rounds_field)
                        self.assertEqual(len(per_round), line.runs)
                        self.assertEqual(getattr(line, ratio_field), statistics.median(per_round))
                        floors = per_edit[(recording, floor_name)].samples
                        for ratio, mine, floor in zip(per_round, line.samples, floors, strict=True):
                            self.assertAlmostEqual(ratio, mine / floor, delta=ratio * 1e-8)
            rounds = {entry["recording"]: entry for entry in document["metadata"]["in_process_rounds"]}
            self.assertEqual(set(rounds), {"cut", "typed"})
            self.assertEqual(rounds["typed"]["rounds"], per_edit[("typed", "chunk")].runs)
            # The rounds of ten replay-bench processes, pooled, each row
            # saying how many each made.
            self.assertEqual(rounds["typed"]["processes"], 10)
            self.assertEqual(len(rounds["typed"]["seeds"]), 10)
            self.assertEqual(sum(per_edit[("typed", "chunk")].process_rounds), per_edit[("typed", "chunk")].runs)
            self.assertEqual(len(per_edit[("typed", "chunk")].process_rounds), 10)
            self.assertIsNone(rounds["typed"]["cpu"])

            with open(out_csv, newline="", encoding="utf-8") as stream:
                lines = list(csv.DictReader(stream))
            self.assertEqual({(line["recording"], line["structure"], line["figure"]) for line in lines}, expected)
            self.assertEqual(len(lines), len(expected))
            for line in lines:
                self.assertGreater(float(line["value"]), 0)
                self.assertLessEqual(float(line["low"]), float(line["high"]))
                self.assertEqual(line["edits"], "5" if line["recording"] == "typed" else "7")
                self.assertEqual(line["commit"], metadata["commit"])
                self.assertEqual(line["sha256"], hashes[line["recording"]])
            # The table names both recordings and every structure.
            header = next(line for line in run.stdout.splitlines() if line.startswith("recording"))
            self.assertEqual(set(header.split()) - {"recording", "edits", "length", "typing"}, STRUCTURES)

            again = bench("--compare", str(out_json), "--markdown", str(folder.path / "r.md"), str(folder.recordings))
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assertRegex(again.stdout, rf"Against .*r\.json: \d+ of {2 * len(STRUCTURES)} figures moved")
            markdown = (folder.path / "r.md").read_text()
            self.assertIn("| recording | edits | length |", markdown)
            self.assertIn("| typed | 5 | 12 |", markdown)

    def test_paths_are_taken_from_the_folder_the_command_starts_in(self) -> None:
        with Folder(typed=TYPED) as folder:
            (folder.path / "out").mkdir()
            command = [str(PROJECT / "scripts" / "bench.sh"), "--no-build", "--in-process-only", "--min-time", "0",
                       "--build-dir", os.path.relpath(BUILD, folder.path), "--json", "out/r.json", "--csv", "r.csv",
                       "recordings"]
            run = subprocess.run(command, cwd=folder.path, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 timeout=240)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertTrue((folder.path / "r.csv").is_file())
            metadata, _ = read_json(folder.path / "out" / "r.json")
            self.assertEqual(metadata["recordings"]["typed"]["path"], str((folder.recordings / "typed.json").resolve()))

    @unittest.skipUnless(reader_refuses_concurrent(), "the recording reader of this build reads concurrent recordings")
    def test_the_pinned_cpu_reaches_the_in_process_rounds(self) -> None:
        cpu = max(os.sched_getaffinity(0))
        with Folder(typed=TYPED) as folder:
            out_json = folder.path / "r.json"
            run = bench("--pin", str(cpu), "--structures", "chunk,gap", "--json", str(out_json), str(folder.recordings))
            self.assertEqual(run.returncode, 0, run.stderr)
            document = json.loads(out_json.read_text())
            self.assertEqual([entry["cpu"] for entry in document["metadata"]["in_process_rounds"]], [cpu])
            self.assertEqual(document["metadata"]["pin"], cpu)

    @unittest.skipUnless(shutil.which("hyperfine") and (BUILD / "bin" / "bench-stutter-clipping-test").exists(),
                         "no hyperfine, or no test programs in this build")
    def test_a_program_that_fails_under_hyperfine_is_named(self) -> None:
        args = parse_arguments(["--runs", "4", "--build-dir", str(BUILD)])
        programs = [Program("clipping-test", structure, BUILD / "bin" / f"bench-{structure}-clipping-test")
                    for structure in ("gap", "stutter")]
        with tempfile.TemporaryDirectory(prefix="bench-test-") as work:
            with self.assertRaises(BenchError) as caught:
                wall_times(programs, args, Path(work), dict(os.environ), [])
        self.assertEqual(str(caught.exception), "bench-stutter-clipping-test (clipping-test) failed with status 1: "
                                                "bench-stutter-clipping-test: the final document holds 17 bytes, "
                                                "the edits leave 8")

    def test_a_concurrent_recording_is_skipped_with_one_line(self) -> None:
        with Folder(typed=TYPED, concurrent=CONCURRENT) as folder:
            out_json = folder.path / "r.json"
            run = bench("--json", str(out_json), str(folder.recordings))
            self.assertEqual(run.returncode, 0, run.stderr)
            _, rows = read_json(out_json)
            self.assertEqual({row.recording for row in rows}, {"typed"})
            self.assertEqual({row.structure for row in rows}, STRUCTURES)
            skips = [line for line in run.stderr.splitlines() if line.startswith("skipping")]
            self.assertEqual(len(skips), 1, run.stderr)
            self.assertIn("concurrent", skips[0])
            self.assertEqual(json.loads(out_json.read_text())["skipped"][0]["recording"], "concurrent")

    def test_a_wrong_end_content_fails_the_run_naming_structure_and_recording(self) -> None:
        with Folder(typed=dict(TYPED, endContent="hello world?")) as folder:
            out_json = folder.path / "r.json"
            run = bench("--json", str(out_json), str(folder.recordings))
            self.assertEqual(run.returncode, 1)
            last = run.stderr.strip().splitlines()[-1]
            self.assertEqual(last, "bench: chunk on typed: the final text differs from endContent at byte 11 "
                                   "(12 bytes, endContent 12)")
            self.assertFalse(out_json.exists())

    def test_bad_arguments_are_refused_before_anything_is_built(self) -> None:
        with Folder(typed=TYPED) as folder:
            fresh = folder.path / "never-built"
            recording = folder.recordings / "typed.json"
            kept = recording.read_bytes()
            link = folder.path / "link.json"
            link.symlink_to(folder.path / "elsewhere.json")
            hostile = {"digits": '{"format": "%s", "rows": [{"value": 1%s}]}' % (FORMAT, "0" * 400),
                       "deep": "[" * 100_000 + "]" * 100_000,
                       "infinite": to_json({}, [row("chunk", "ns_per_edit", 7.0, 6.0, 8.0)], []).replace(
                           '"value": 7.0', '"value": 1e400')}
            for name, text in hostile.items():
                (folder.path / f"{name}.json").write_text(text)
            os.mkfifo(folder.path / "fifo.json")

            quoted = folder.path / 'a"b.hpp'
            quoted.write_text("")
            header = str(OWN_HEADER)

            def structure(argument: str) -> list:
                return ["--structure", argument, str(folder.recordings)]

            def compare(name: str) -> list:
                return ["--compare", str(folder.path / name), str(folder.recordings)]
            cases = {
                "missing file": ([str(folder.path / "absent.json")], 1, "no such file or folder"),
                "missing folder": ([str(folder.path / "never-built-either")], 1, "no such file or folder"),
                "unknown option": (["--fast", str(folder.recordings)], 2, "unrecognized arguments"),
                "unknown allocator": (["--allocator", "tcmalloc", str(folder.recordings)], 2, "tcmalloc"),
                "a CPU the run may not use": (["--pin", "100000", str(folder.recordings)], 2,
                                              "--pin 100000: not among the CPUs this run may use"),
                "unwritable output": (["--json", str(folder.path / "no" / "r.json"), str(folder.recordings)], 1,
                                      "cannot write"),
                "not a results file": (["--compare", str(folder.recordings / "typed.json"), str(folder.recordings)],
                                       1, "not a results file"),
                "output that is an input": (["--json", str(recording), str(folder.recordings)], 1,
                                            "is the recording"),
                "output through a symlink": (["--csv", str(link), str(folder.recordings)], 1,
                                             "exists and is not a regular file"),
                "plot through a symlink": (["--plot", str(link), str(folder.recordings)], 1,
                                           "exists and is not a regular file"),
                "output that is a device": (["--json", "/dev/null", str(folder.recordings)], 1,
                                            "exists and is not a regular file"),
                "two outputs, one file": (["--json", str(folder.path / "r"), "--csv", str(folder.path / "r"),
                                           str(folder.recordings)], 1, "is the file of --json already"),
                "compare: a 400-digit number": (compare("digits.json"), 1, "a number of 401 digits"),
                "compare: 100000 deep": (compare("deep.json"), 1, "nested deeper than a results file is"),
                "compare: beyond a float": (compare("infinite.json"), 1, "not finite numbers"),
                "compare: a FIFO": (compare("fifo.json"), 1, "not a regular file"),
                "compare: a device": (["--compare", "/dev/zero", str(folder.recordings)], 1, "not a regular file"),
                # A structure's name, header and type reach CMake and generated code.
                "structure: no type": (structure(f"mine={header}"), 2, "not NAME=HEADER:TYPE"),
                "structure: a capital in the name": (structure(f"Mine={header}:own::Echo"), 2, "NAME is a lowercase"),
                "structure: code in the type": (structure(f"mine={header}:own::Echo);x("), 2,
                                                "not NAME=HEADER:TYPE"),
                "structure: a type ending in ::": (structure(f"mine={header}:own::Echo::"), 2, "TYPE is a C++ name"),
                "structure: the chunk zipper's name": (structure(f"chunk={header}:own::Echo"), 2,
                                                       "the benchmark's own row"),
                "structure: twice": (["--structure", f"a={header}:A", "--structure", f"a={header}:B",
                                      str(folder.recordings)], 2, "a is given twice"),
                "structure: no header": (structure(f"mine={folder.path / 'absent.hpp'}:own::Echo"), 2,
                                         "cannot read the header"),
                "structure: a folder for a header": (structure(f"mine={folder.path}:own::Echo"), 2,
                                                     "not a regular file"),
                "structure: a quote in the header's path": (structure(f"mine={quoted}:own::Echo"), 2,
                                                            "a backslash, '$<' or a control character"),
                "structures: not a name": (["--structures", "chunk,Gap", str(folder.recordings)], 2,
                                           "Gap is not a list of structure names"),
                # A compiler names a build folder and a label and reaches CMake: a command name only.
                "compiler: a path": (["--compiler", "/usr/bin/g++", str(folder.recordings)], 2,
                                     "a compiler is a command name"),
                "compiler: a shell's substitution": (["--compiler", "g++$(id)", str(folder.recordings)], 2,
                                                     "a compiler is a command name"),
                "compiler: a space": (["--compiler", "g++ -O0", str(folder.recordings)], 2,
                                      "a compiler is a command name"),
                "compiler: a capital": (["--compiler", "G++", str(folder.recordings)], 2,
                                        "a compiler is a command name"),
                "compiler: a parent folder": (["--compiler", "..", str(folder.recordings)], 2,
                                              "a compiler is a command name"),
                "compiler: none": (["--compiler", ",", str(folder.recordings)], 2, "no compiler named"),
                "compiler: twice": (["--compiler", "c++,c++", str(folder.recordings)], 2, "named twice"),
                "compiler: neither installed nor packaged": (["--compiler", "c++,nonesuch-cc", str(folder.recordings)],
                                                             2, "no Debian package is known"),
                "compiler: with allocators": (["--compiler", "c++", "--allocator", "jemalloc",
                                               str(folder.recordings)], 2, "one at a time"),
                # CMake splits lists at ';', valgrind expands '%p', a newline ends a line of build.ninja.
                "list separator in the build folder": (["--build-dir", str(fresh) + ";x", str(folder.recordings)], 2,
                                                       "no ';'"),
                "valgrind's %p in the build folder": (["--build-dir", str(fresh) + "%p", str(folder.recordings)], 2,
                                                      "no ';'"),
                "newline in the build folder": (["--build-dir", str(fresh) + "\nx", str(folder.recordings)], 2,
                                                "no ';'"),
            }
            for name, (arguments, status, message) in cases.items():
                command = COMMAND + ["--build-dir", str(fresh)] + arguments
                run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60,
                                     env=ENVIRONMENT)
                self.assertEqual(run.returncode, status, f"{name}: {run.stderr}")
                lines = run.stderr.strip().splitlines()
                self.assertIn(message, lines[-1], name)
                if status == 1:
                    self.assertEqual(len(lines), 1, run.stderr)
                self.assertEqual([child.name for child in folder.path.iterdir() if child.name.startswith("never")], [],
                                 name)
            self.assertEqual(recording.read_bytes(), kept)
            self.assertFalse((folder.path / "elsewhere.json").exists())
            (folder.path / "empty").mkdir()
            run = bench(str(folder.path / "empty"))
            self.assertEqual(run.returncode, 1)
            self.assertIn("no .json or .json.gz recordings", run.stderr)


@unittest.skipUnless((BUILD / "bin" / "replay-bench").exists(), f"no replay-bench in {BUILD}")
class HistoryTest(unittest.TestCase):
    """--history K: every structure holds the version after every K-th edit."""

    def test_every_structure_and_k_has_its_figures_in_every_table_and_file(self) -> None:
        with Folder(typed=TYPED) as folder:
            out_json, out_csv, out_md = folder.path / "r.json", folder.path / "r.csv", folder.path / "r.md"
            # typed has 5 edits: K = 6 holds nothing.
            run = bench("--history", "2,1", "--history", "6", "--history", "1", "--json", str(out_json),
                        "--csv", str(out_csv), "--markdown", str(out_md), str(folder.recordings))
            self.assertEqual(run.returncode, 0, run.stderr)
            metadata, rows = read_json(out_json)
            self.assertEqual(metadata["history"], {"every": [2, 1, 6], "limit_mib": 2048, "exceeded": []})
            history = {(row.structure, row.history, row.figure): row for row in rows if row.history is not None}
            self.assertTrue(all(row.figure.startswith("history_") for row in history.values()))
            self.assertFalse(any(row.figure.startswith("history_") and row.history is None for row in rows))
            for structure in STRUCTURES:
                for every, held in ((1, 5), (2, 2), (6, 0)):
                    figures = {figure for (name, k, figure) in history if (name, k) == (structure, every)}
                    read = {"history_read_ns"} if held else set()
                    self.assertEqual(figures, {"history_versions", "history_extra_rss_kib", "history_ns_per_edit",
                                               "history_slowdown"} | read, (structure, every))
                    self.assertEqual(history[(structure, every, "history_versions")].value, held)
                    if held:
                        # Every version was read back: typed holds fewer than a sample.
                        self.assertEqual(history[(structure, every, "history_read_ns")].runs, held)
                    timed = history[(structure, every, "history_ns_per_edit")]
                    self.assertEqual(timed.runs, len(timed.samples))
                    self.assertEqual(history[(structure, every, "history_slowdown")].runs, timed.runs)
                    self.assertIsNone(timed.ratio_to_gap)
            # The ordinary figures are there as they were.
            self.assertEqual({row.figure for row in rows if row.history is None}, {"ns_per_edit", "edits_per_second"})

            title = next(line for line in run.stdout.splitlines() if line.startswith("History:"))
            table = run.stdout[run.stdout.index(title):].splitlines()
            self.assertEqual(table[1].split(), ["recording", "structure", "K", "versions", "+peak", "MiB", "ns", "per",
                                                "edit", "x", "none", "held", "read", "one", "us"])
            chunk = [line.split()[:4] for line in table[3:] if line.split()[1:2] == ["chunk"]]
            self.assertEqual(chunk, [["typed", "chunk", "1", "5"], ["typed", "chunk", "2", "2"],
                                     ["typed", "chunk", "6", "0"]])
            markdown = out_md.read_text()
            self.assertIn("**History: the version after every K-th edit", markdown)
            self.assertIn("| typed | gap-careful | 6 | 0 |", markdown)
            with open(out_csv, newline="", encoding="utf-8") as stream:
                lines = [line for line in csv.DictReader(stream) if line["figure"] == "history_versions"]
            self.assertEqual({(line["structure"], line["history"]) for line in lines},
                             {(structure, str(every)) for structure in STRUCTURES for every in (1, 2, 6)})
            # Against itself, each K pairs with its own: nothing new, nothing gone.
            against = compare((metadata, rows), (metadata, rows), "r.json")
            ends = {line.split()[-1] for line in against.splitlines() if line.startswith("typed ")}
            self.assertNotIn("new", ends)
            self.assertNotIn("gone", ends)
            self.assertIn("history_versions K=6", against)

    @unittest.skipIf(sanitized(BUILD), "AddressSanitizer cannot map its own stack under the history limit")
    def test_versions_beyond_the_limit_are_said_so_and_the_rest_measured(self) -> None:
        # 3000 bytes typed one at a time: a copy of the text after every edit
        # holds 4.5 MB, above a limit of 1 MiB; after every 1000th, 6 KB.
        typing = {"startContent": "", "endContent": "x" * 3000,
                  "txns": [{"patches": [[index, 0, "x"]]} for index in range(3000)]}
        with Folder(typing=typing) as folder:
            out_json = folder.path / "r.json"
            run = bench("--history", "1,1000", "--history-limit", "1", "--structures", "gap,string",
                        "--json", str(out_json), str(folder.recordings))
            self.assertEqual(run.returncode, 0, run.stderr)
            metadata, rows = read_json(out_json)
            self.assertEqual(metadata["history"]["exceeded"], [{"recording": "typing", "structure": "gap", "every": 1},
                                                              {"recording": "typing", "structure": "string",
                                                               "every": 1}])
            held = {(row.structure, row.history): row.value for row in rows if row.figure == "history_versions"}
            self.assertEqual(held, {("gap", 1000): 3, ("string", 1000): 3})
            history = run.stdout[run.stdout.index("History:"):]
            lines = [line.split() for line in history.splitlines() if line.startswith("typing ")]
            self.assertIn(["typing", "gap", "1", "-", "over", "1", "-", "-", "-"], lines)
            # In the order of structures and K, whether measured or not.
            self.assertEqual([line[1:3] for line in lines],
                             [["gap", "1"], ["gap", "1,000"], ["string", "1"], ["string", "1,000"]])

    def test_bad_history_arguments_are_refused_before_anything_is_built(self) -> None:
        with Folder(typed=TYPED) as folder:
            fresh = folder.path / "never-built"
            for arguments, message in ((["--history", "0"], "--history 0: K is a count of edits"),
                                       (["--history", "1,x"], "--history 1,x: K is a count of edits"),
                                       (["--history", "-3"], "--history -3: K is a count"),
                                       (["--history", "1,,2"], "--history 1,,2: K is a count"),
                                       (["--history", "9" * 40], "K is a count of edits"),
                                       (["--history", "1", "--history-limit", "0"], "--history-limit must lie")):
                command = COMMAND + ["--build-dir", str(fresh)] + \
                    arguments + [str(folder.recordings)]
                run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60,
                                     env=ENVIRONMENT)
                self.assertEqual(run.returncode, 2, arguments)
                self.assertIn(message, run.stderr.strip().splitlines()[-1], arguments)
                self.assertFalse(fresh.exists(), arguments)

    def test_replay_bench_takes_one_structure_for_a_history(self) -> None:
        with Folder(typed=TYPED) as folder:
            tool = str(BUILD / "bin" / "replay-bench")
            recording = str(folder.recordings / "typed.json")
            for arguments in (["--history", "1"], ["--history", "1", "--structure", "chunk,gap"],
                              ["--history", "-1", "--structure", "gap"]):
                run = subprocess.run([tool, *arguments, recording], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, timeout=60)
                self.assertEqual(run.returncode, 2, arguments)
                self.assertEqual(len(run.stderr.strip().splitlines()), 1, run.stderr)


@unittest.skipUnless((OWN / "bin" / "replay-bench").exists(), f"no replay-bench in {OWN}")
class OwnStructureTest(unittest.TestCase):
    """Structures handed in as a user hands them in, built by CMake into the
    tests' own replay-bench: echo, a plain std::string, and stutter, which
    says the last byte of every text twice."""

    def test_a_structure_of_ones_own_is_in_every_table_and_file(self) -> None:
        with Folder(typed=TYPED) as folder:
            out_json, out_csv, out_md = folder.path / "r.json", folder.path / "r.csv", folder.path / "r.md"
            arguments = ["--structure", f"echo={OWN_HEADER}:own::Echo", "--structures", "chunk,gap,echo",
                         str(folder.recordings)]
            run = bench("--json", str(out_json), "--csv", str(out_csv), "--markdown", str(out_md), *arguments,
                        build=OWN)
            self.assertEqual(run.returncode, 0, run.stderr)
            _, rows = read_json(out_json)
            echo = {row.figure: row for row in rows if row.structure == "echo"}
            self.assertEqual(set(echo), {"ns_per_edit", "edits_per_second"})
            self.assertEqual(len(echo["ns_per_edit"].round_ratios), echo["ns_per_edit"].runs)
            self.assertGreater(echo["ns_per_edit"].ratio_to_gap, 0)
            with open(out_csv, newline="", encoding="utf-8") as stream:
                self.assertIn("echo", {line["structure"] for line in csv.DictReader(stream)})
            header = next(line for line in run.stdout.splitlines() if line.startswith("recording"))
            self.assertEqual(header.split()[4:], ["chunk", "gap", "echo"])
            self.assertIn("echo", out_md.read_text())
            again = bench("--compare", str(out_json), *arguments, build=OWN)
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assertRegex(again.stdout, r"\n\s*echo: x\d")

    def test_a_structure_that_replays_wrongly_stops_the_run_naming_it(self) -> None:
        with Folder(typed=TYPED) as folder:
            out_json = folder.path / "r.json"
            run = bench("--structure", f"stutter={OWN_HEADER}:own::Stutter", "--json", str(out_json),
                        str(folder.recordings), build=OWN)
            self.assertEqual(run.returncode, 1)
            # "helo" goes in as "heloo": the first wrong byte is the second o.
            self.assertEqual(run.stderr.strip().splitlines()[-1],
                             "bench: stutter on typed: the final text differs from endContent at byte 4 "
                             "(17 bytes, endContent 12)")
            self.assertFalse(out_json.exists())

    def test_a_structure_the_build_lacks_is_refused_without_a_build(self) -> None:
        with Folder(typed=TYPED) as folder:
            run = bench("--structure", f"mine={OWN_HEADER}:own::Echo", str(folder.recordings), build=OWN)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stderr.strip().splitlines()[-1],
                             "bench: --structure mine: not in the build's replay-bench (among "
                             "chunk,chunk-checked,gap,echo,stutter); run without --no-build")


class StagedRecordingTest(unittest.TestCase):
    """The build compiles the copies in its recordings folder, and Ninja
    rebuilds a program only when its copy is newer than what was built."""

    def test_a_copy_follows_the_content_whatever_the_date(self) -> None:
        cut = dict(TYPED, txns=TYPED["txns"] + [{"patches": [[0, 6, ""]]}], endContent="world!")
        with Folder(x=TYPED) as folder:
            source = folder.recordings / "x.json"
            staged = folder.path / "bench-recordings"
            (staged / "gone").mkdir(parents=True)
            (staged / "y.json").symlink_to(source)

            def stage() -> Path:
                recording = Recording("x", source.resolve(), True)
                stage_recordings([recording], staged)
                return recording.path

            copy = stage()
            self.assertEqual(copy, staged / "x.json")
            self.assertFalse(copy.is_symlink())
            self.assertEqual(sorted(child.name for child in staged.iterdir()), ["x.json"])
            # The unit was built after the copy was made.
            hour_ago = copy.stat().st_mtime_ns - 3600 * 10**9
            os.utime(copy, ns=(hour_ago, hour_ago))
            unit = folder.path / "unit.cpp"
            unit.write_text("")
            built = hour_ago + 60 * 10**9
            os.utime(unit, ns=(built, built))

            self.assertEqual(stage().stat().st_mtime_ns, hour_ago, "the same content is left as it is")
            # The same name, other content, from an archive of long ago.
            source.write_text(json.dumps(cut))
            os.utime(source, (10**9, 10**9))
            self.assertEqual(stage().read_bytes(), source.read_bytes())
            self.assertGreater(copy.stat().st_mtime_ns, built)

    def test_a_recording_packed_or_not_has_one_hash(self) -> None:
        with Folder(x=TYPED) as folder:
            plain = folder.recordings / "x.json"
            packed = folder.recordings / "x.gz"
            packed.write_bytes(gzip.compress(plain.read_bytes()))
            self.assertEqual(recording_hash(packed), hashlib.sha256(plain.read_bytes()).hexdigest())
            self.assertEqual(recording_hash(plain), recording_hash(packed))
            broken = folder.recordings / "broken.gz"
            broken.write_bytes(packed.read_bytes()[:-9])
            with self.assertRaisesRegex(BenchError, "broken.gz: cannot read"):
                recording_hash(broken)

    def test_every_structure_has_its_program_the_gap_buffers_first(self) -> None:
        structures = ["chunk", "gap", "gap-careful", "string", "rope", "cord", "mine"]
        recording = Recording("x", Path("x.json"), True, structures=structures)
        self.assertEqual(programs_of(recording),
                         [("gap", "bench-gap-x"), ("gap-careful", "bench-gap-careful-x"), ("chunk", "replay-x"),
                          ("string", "bench-string-x"), ("rope", "bench-rope-x"), ("cord", "bench-cord-x"),
                          ("mine", "bench-mine-x")])

    def test_no_name_is_a_target_of_another_recording(self) -> None:
        taken = set()
        names = [safe_name(stem, taken) for stem in ("a", "a_trace", "paper_trace", "paper", "trace", "x y")]
        self.assertEqual(names, ["a", "a_trace-2", "paper_trace-2", "paper-2", "trace-2", "x_y"])
        for name in names:
            self.assertNotIn(f"{name}_trace", names)


def row(structure: str, figure: str, value: float, low: float, high: float, recording: str = "paper") -> Row:
    return Row(recording, structure, figure, value, low, high, low, 5, unit=FIGURES[figure],
               samples=[low, value, high])


# Two consecutive runs of one build on one recording (paper, chunk zipper,
# pinned): every 17th replay in process, every hyperfine run, every peak RSS.
RECORDED = {
    "ns_per_edit": ([3.963, 3.332, 3.335, 3.358, 3.305, 3.328, 3.337, 3.342, 3.314, 3.373, 3.422, 3.491, 3.392, 3.468,
                     3.36, 3.278, 3.473, 3.269, 3.345, 3.369],
                    [3.716, 3.325, 3.275, 3.344, 3.387, 3.349, 3.286, 3.268, 3.367, 3.257, 3.376, 3.276, 3.243, 3.235,
                     3.297, 3.281, 3.262, 3.24, 3.254, 3.295]),
    "wall_ms": ([1.281, 1.271, 1.262, 1.472, 1.26, 1.307, 1.249, 1.241, 1.266, 1.241],
                [1.263, 1.254, 1.491, 1.244, 1.3, 1.249, 1.245, 1.268, 1.235, 1.214]),
    "peak_rss_kib": ([4472, 4440, 4528], [4464, 4396, 4460]),
    "instructions": ([26_012_345], [26_047_911]),
}


def recorded_rows(run: int, slower: float = 1.0) -> list:
    rows = []
    for figure, samples in RECORDED.items():
        values = [value * slower for value in samples[run]]
        if figure == "instructions":
            rows.append(count_row("paper", "chunk", figure, round(values[0])))
        elif figure == "peak_rss_kib":
            rows.append(spread_row("paper", "chunk", figure, values))
        else:
            rows.append(time_row("paper", "chunk", figure, values))
            if figure == "ns_per_edit":
                rows.append(rate_row(rows[-1]))
    return rows


def about(sha: str = "a" * 64, **extra) -> dict:
    return dict({"commit": "c0ffee", "recordings": {"paper": {"sha256": sha}}}, **extra)


def verdicts(text: str) -> dict:
    """(recording, structure, figure) -> the table line's last word."""
    found = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) >= 6 and words[2] in FIGURES:
            found[tuple(words[:3])] = words[-1]
    return found


class TypingShareTest(unittest.TestCase):
    def test_the_share_of_one_character_edits_or_a_dash(self) -> None:
        cases = {
            # description: the table's cell
            "typing and backspaces": ({"patches": 8, "singleCharacterInserts": 5, "singleCharacterDeletes": 1},
                                      "75.0%"),
            "no one-character edit": ({"patches": 2, "singleCharacterInserts": 0, "singleCharacterDeletes": 0}, "0.0%"),
            # Each replacement is an insert and a delete of one character.
            "replacements, from before the count per patch": (
                {"patches": 4, "singleCharacterInserts": 4, "singleCharacterDeletes": 2}, "100.0%"),
            "no edits": ({"patches": 0, "singleCharacterInserts": 0, "singleCharacterDeletes": 0}, "-"),
            "a count that is not one": ({"patches": 4, "singleCharacterInserts": "4", "singleCharacterDeletes": 0},
                                        "-"),
            "from a build without replay-trace": ({}, "-"),
        }
        for name, (description, cell) in cases.items():
            self.assertEqual(typing_share({"description": description}), cell, name)
        self.assertEqual(typing_share({}), "-", "an old results file")
        # Counted per patch: one decimal, 99.6% is not 100%.
        self.assertEqual(typing_share({"typingPatches": {"patches": 1000, "typing": 996},
                                       "description": {"patches": 1000, "singleCharacterInserts": 1500,
                                                       "singleCharacterDeletes": 0}}), "99.6%")

    def test_a_patch_is_one_keystroke_once_whatever_it_does(self) -> None:
        replacing = {"endContent": "", "txns": [{"patches": [[0, 0, "ab"], [0, 1, "x"], [1, 1, ""], [0, 0, "y"]]},
                                                {"patches": [[0, 2, "é"]]}]}
        with Folder(r=replacing) as folder:
            recording = Recording("r", folder.recordings / "r.json", True)
            self.assertEqual(typing_patches(recording), {"patches": 5, "typing": 3})


class CompareTest(unittest.TestCase):
    def test_an_unchanged_rerun_moves_nothing_and_a_fifth_slower_moves_every_figure(self) -> None:
        old = (about(), recorded_rows(0))
        text = compare(old, (about(), recorded_rows(1)), "old.json")
        self.assertTrue(text.startswith("Against old.json: 0 of 4 figures moved"), text)
        self.assertNotIn("slower", verdicts(text).values())
        self.assertNotIn("faster", verdicts(text).values())
        # Rates say what ns per edit says: not a line of their own.
        self.assertNotIn("edits_per_second", text)

        text = compare(old, (about(), recorded_rows(1, slower=1.2)), "old.json")
        self.assertTrue(text.startswith("Against old.json: 4 of 4 figures moved"), text)
        self.assertEqual(set(verdicts(text).values()), {"slower"})
        self.assertIn("chunk: x1.19", text)

    def test_in_process_times_are_judged_by_their_ratio_to_the_floor(self) -> None:
        # Two runs of the same code on a machine a quarter faster the second
        # time: every replay's time moves, the ratio of each round does not.
        ratios = [1.95, 2.01, 1.98, 2.03, 1.97, 2.00, 1.99, 2.02]
        careful = [1.01, 0.99, 1.00, 1.02, 0.98, 1.00, 1.01, 0.99]

        def run(speed: float, chunk_ratio: float = 1.0) -> list:
            gap = time_row("paper", "gap", "ns_per_edit", [2.6 * speed * c for c in careful])
            gap.round_ratios_careful = careful
            chunk = time_row("paper", "chunk", "ns_per_edit",
                                     [2.6 * speed * r * chunk_ratio for r in ratios])
            chunk.round_ratios = [r * chunk_ratio for r in ratios]
            return [gap, chunk]

        text = compare((about(), run(1.0)), (about(), run(0.75)), "old.json")
        self.assertTrue(text.startswith("Against old.json: 0 of 2 figures moved"), text)
        # A fifth slower against the same rounds' gap buffer is a move, even
        # on a machine that got faster meanwhile.
        text = compare((about(), run(1.0)), (about(), run(0.75, chunk_ratio=1.2)), "old.json")
        self.assertTrue(text.startswith("Against old.json: 1 of 2 figures moved"), text)
        self.assertEqual(verdicts(text)[("paper", "chunk", "ns_per_edit")], "slower")
        self.assertNotIn(verdicts(text)[("paper", "gap", "ns_per_edit")], ("slower", "faster"))

    def test_a_time_moves_only_against_every_structure_of_its_rounds(self) -> None:
        # The host's memory a tenth slower in the second run: rope and cord,
        # which wait on it, move against the gap buffer and not against each
        # other, which is the machine. The chunk zipper a fifth slower moves
        # against every one of them, which is the code.
        noise = [1.00, 1.03, 0.98, 1.02, 0.99, 1.01, 0.97, 1.04, 1.00, 0.98, 1.02, 0.99]
        memory = [1.01, 0.98, 1.02, 1.00, 0.97, 1.03, 0.99, 1.01, 1.02, 0.98, 1.00, 0.99]

        def run(memory_speed: float, chunk_speed: float) -> list:
            gap = [2.6 * n for n in noise]
            times = {"gap": gap,
                     "chunk": [2.0 * chunk_speed * g * n for g, n in zip(gap, reversed(noise))],
                     "rope": [30.0 * memory_speed * g * m for g, m in zip(gap, memory)],
                     "cord": [80.0 * memory_speed * g * m for g, m in zip(gap, reversed(memory))]}
            rows = []
            for structure, samples in times.items():
                row = time_row("paper", structure, "ns_per_edit", samples)
                if structure != "gap":
                    row.round_ratios = [mine / floor for mine, floor in zip(samples, gap)]
                rows.append(row)
            return rows

        text = compare((about(), run(1.0, 1.0)), (about(), run(1.1, 1.2)), "old.json")
        marks = verdicts(text)
        self.assertTrue(text.startswith("Against old.json: 1 of 4 figures moved"), text)
        self.assertEqual(marks[("paper", "chunk", "ns_per_edit")], "slower")
        for structure in ("rope", "cord", "gap"):
            self.assertNotIn(marks[("paper", structure, "ns_per_edit")], ("slower", "faster"), structure)
        # Alone beside its floor, the memory-bound structure's move stands.
        alone = [row for row in run(1.0, 1.0) if row.structure in ("gap", "rope")]
        again = [row for row in run(1.1, 1.0) if row.structure in ("gap", "rope")]
        self.assertEqual(verdicts(compare((about(), alone), (about(), again), "old.json"))[
            ("paper", "rope", "ns_per_edit")], "slower")

    def test_processes_not_rounds_are_what_repeats(self) -> None:
        # Ten processes of five rounds each; a process replays rope at one of
        # two speeds, by where its memory landed. Seven slow processes, then
        # three: the pooled median jumps, yet such a split is what chance
        # gives. The rounds taken one by one would call it a move.
        def run(slow: int, scale: float = 1.0) -> list:
            gap, rope, counts = [], [], []
            for process in range(10):
                speed = 51.0 if process < slow else 30.0
                for round_ in range(5):
                    gap.append(2.6 * (1 + 0.01 * ((process + round_) % 3)))
                    rope.append(gap[-1] * speed * scale * (1 + 0.002 * round_))
                counts.append(5)
            rows = []
            for structure, samples in (("gap", gap), ("rope", rope)):
                row = time_row("paper", structure, "ns_per_edit", samples, process_rounds=counts)
                if structure == "rope":
                    row.round_ratios = [mine / floor for mine, floor in zip(samples, gap)]
                rows.append(row)
            return rows

        marks = verdicts(compare((about(), run(7)), (about(), run(3)), "old.json"))
        self.assertNotIn(marks[("paper", "rope", "ns_per_edit")], ("slower", "faster"))
        # Processes of one speed, every one a fifth slower: a move. (Against
        # two speeds 1.7 apart, ten processes a side cannot tell a fifth.)
        marks = verdicts(compare((about(), run(10)), (about(), run(10, 1.2)), "old.json"))
        self.assertEqual(marks[("paper", "rope", "ns_per_edit")], "slower")
        # Without the processes' counts (a file from before) the rounds are
        # tested one by one.
        loose = [Row(**dict(vars(row), process_rounds=[])) for row in run(3)]
        marks = verdicts(compare((about(), [Row(**dict(vars(row), process_rounds=[]))
                                                    for row in run(7)]), (about(), loose), "old.json"))
        self.assertEqual(marks[("paper", "rope", "ns_per_edit")], "faster")

    def test_the_same_work_on_a_machine_that_moved_is_the_machines(self) -> None:
        # Rope a fifth slower against its floor: a move when the machine
        # held still, or when rope's instruction count changed too; the
        # machine's when a program that does nothing moved and rope did the
        # same work.
        base = [1.0 + 0.02 * index for index in range(10)]

        def run(rope: float, start_up: float, instructions: int) -> tuple:
            gap = time_row("paper", "gap", "ns_per_edit", [2.6 * value for value in base])
            timed = time_row("paper", "rope", "ns_per_edit", [80.0 * rope * value for value in base])
            timed.round_ratios = [80.0 * rope / 2.6 * (1 + 0.001 * index) for index in range(10)]
            empty = time_row(START_UP, "empty", "wall_ms", [start_up * value for value in base])
            return about(), [gap, timed, count_row("paper", "rope", "instructions", instructions), empty]

        cases = {
            # (start-up then, rope's instructions now): rope's mark
            "the machine held still": (1.0, 1000, "slower"),
            "the machine moved, the same work": (1.3, 1000, "machine"),
            "the machine moved, other work": (1.3, 1100, "slower"),
        }
        for name, (start_up, instructions, mark) in cases.items():
            text = compare(run(1.0, 1.0, 1000), run(1.2, start_up, instructions), "old.json")
            self.assertEqual(verdicts(text)[("paper", "rope", "ns_per_edit")], mark, name)
            self.assertEqual("marked machine, not counted" in text, mark == "machine", name)

    def test_small_changes_and_few_samples_are_not_moves(self) -> None:
        cases = {
            # (old samples, new samples, figure): moved
            "clear and large": ([10.0, 10.1, 9.9, 10.2, 10.0, 9.8], [12.0, 12.1, 11.9, 12.2, 12.0, 11.8], True),
            "clear but below 5%": ([10.0, 10.1, 9.9, 10.0, 10.1, 9.9], [10.3, 10.4, 10.2, 10.3, 10.4, 10.2], False),
            "large but overlapping": ([5.0, 10.0, 15.0, 5.5, 10.5, 15.5], [6.0, 11.0, 16.0, 6.5, 11.5, 16.5], False),
        }
        for name, (before, after, moved) in cases.items():
            old, new = time_row("paper", "chunk", "wall_ms", before), time_row(
                "paper", "chunk", "wall_ms", after)
            self.assertEqual(verdict(old, new).moved, moved, name)
        # A peak RSS 0.2% up and a single instruction count 0.5% up are noise.
        rss = verdict(spread_row("p", "gap", "peak_rss_kib", [4400, 4404, 4408]),
                              spread_row("p", "gap", "peak_rss_kib", [4410, 4412, 4416]))
        self.assertFalse(rss.moved)
        self.assertIsNone(rss.p, "three samples each cannot reach the test's level")
        counts = verdict(count_row("p", "gap", "instructions", 1000),
                                 count_row("p", "gap", "instructions", 1005))
        self.assertFalse(counts.moved)

    def test_mann_whitney_agrees_with_the_textbook(self) -> None:
        # Exact: 3 against 3 wholly apart is 2/20; with ties, the normal
        # approximation with the tie and continuity corrections (the values
        # scipy.stats.mannwhitneyu gives).
        self.assertAlmostEqual(mann_whitney([1, 2, 3], [4, 5, 6]), 0.1)
        self.assertAlmostEqual(mann_whitney([1, 2, 3, 4, 5], [6, 7, 8, 9, 10, 11, 12]), 2 / 792)
        self.assertAlmostEqual(mann_whitney([1, 2, 2, 3], [2, 3, 4, 4]), 0.13417, places=5)
        self.assertEqual(mann_whitney([5, 5], [5, 5]), 1.0)
        self.assertIsNone(mann_whitney([], [1.0]))

    def test_rows_pair_by_content_and_differences_are_named(self) -> None:
        old_rows = [row("chunk", "ns_per_edit", 10.0, 9.8, 10.2), row("rope", "wall_ms", 90.0, 88.0, 92.0),
                    row("empty", "wall_ms", 0.5, 0.4, 0.6, recording=START_UP)]
        new_rows = [row("chunk", "ns_per_edit", 10.0, 9.8, 10.2), row("cord", "wall_ms", 400.0, 390.0, 410.0),
                    row("empty", "wall_ms", 0.5, 0.4, 0.6, recording=START_UP)]
        with tempfile.TemporaryDirectory() as scratch:
            # Through the file, as --compare reads it.
            saved = Path(scratch) / "old.json"
            write_text(saved, to_json(about(cpu="old machine", dirty=True), old_rows, []))
            old = read_json(saved)
        # The same name, other content: nothing pairs but the start-up row.
        text = compare(old, (about("b" * 64, cpu="new machine"), new_rows), "old.json")
        self.assertIn("0 of 0 figures moved", text)
        ends = {(tuple(line.split()[:3]), line.split()[-1]) for line in text.splitlines() if line.strip()}
        self.assertLessEqual({(("paper", "chunk", "ns_per_edit"), "new"), (("paper", "chunk", "ns_per_edit"), "gone"),
                              (("paper", "rope", "wall_ms"), "gone"), (("paper", "cord", "wall_ms"), "new")}, ends)
        self.assertIn("  commit differs: c0ffee with changes then, c0ffee now", text)
        self.assertIn("  machine differs: old machine then, new machine now", text)
        # Another name, the same content: paired.
        renamed = [Row(**dict(vars(line), recording="paper-2")) if line.recording == "paper" else line
                   for line in new_rows]
        text = compare(old, (dict(about(), recordings={"paper-2": {"sha256": "a" * 64}}), renamed), "old")
        self.assertIn("0 of 1 figures moved", text)

    def test_many_figures_are_judged_together_and_start_up_is_the_machines(self) -> None:
        # Holm's adjustment, as the textbook works it.
        self.assertEqual([round(p, 6) for p in holm([0.01, 0.04, 0.03, 0.005])], [0.03, 0.06, 0.06, 0.02])
        self.assertEqual(holm([]), [])
        # Twelve structures' wall times, one of them 8% up with p = 0.01 on
        # its own: among twelve tests that is what chance gives. A fifth
        # slower stands out all the same; a program that does nothing moving
        # a fifth is the machine, not the code.
        base = [1.0 + 0.02 * i for i in range(10)]

        def walls(recording: str, structure: str, scale: float) -> Row:
            return time_row(recording, structure, "wall_ms", [value * scale for value in base])

        def run(chance: float, real: float, machine: float) -> tuple:
            rows = [walls("paper", f"s{index}", 1.0) for index in range(10)]
            rows += [walls("paper", "chance", chance), walls("paper", "real", real),
                     walls(START_UP, "empty", machine)]
            return about(), rows

        text = compare(run(1.0, 1.0, 1.0), run(1.08, 1.2, 1.2), "old.json")
        self.assertTrue(text.startswith("Against old.json: 1 of 12 figures moved"), text)
        marks = verdicts(text)
        self.assertEqual(marks[("paper", "real", "wall_ms")], "slower")
        self.assertNotIn(marks[("paper", "chance", "wall_ms")], ("slower", "faster"))
        self.assertEqual(marks[("start-up", "empty", "wall_ms")], "machine")
        self.assertIn("  start-up differs: a program that does nothing moved (wall_ms +20.0%)", text)

    def test_names_from_the_old_file_reach_the_terminal_printable(self) -> None:
        forged = row("chunk", "ns_per_edit", 1.0, 1.0, 1.0, recording="\x1b[2J\rok\nforged")
        text = compare((about(), [forged]), (about(), []), "old.json")
        self.assertIn("\\x1b[2J\\x0dok\\x0aforged", text)
        self.assertFalse(any(not char.isprintable() for char in text.replace("\n", "")))



def compiled_rows(compiler: str, scale: float) -> list:
    """The recorded figures as one compiler's chunk zipper and gap buffer:
    the first run's as chunk, the second's at half as gap, all scaled."""
    rows = []
    for structure, run, share in (("chunk", 0, 1.0), ("gap", 1, 0.5)):
        for line in recorded_rows(run, slower=scale * share):
            line.structure, line.compiler = structure, compiler
            rows.append(line)
    return rows


class CompilersTest(unittest.TestCase):
    """Every structure once per compiler: the rows, tables, files and
    comparison keep each compiler's figures to themselves."""

    def test_each_compiler_has_its_rows_and_ratios_to_its_own_gap_buffer(self) -> None:
        rows = compiled_rows("g++-12", 1.0) + compiled_rows("clang++-19", 1.3)
        add_ratios(rows)
        figures = {(line.structure, line.compiler, line.figure): line for line in rows}
        for compiler in ("g++-12", "clang++-19"):
            for figure in ("ns_per_edit", "wall_ms", "peak_rss_kib", "instructions"):
                chunk, gap = figures[("chunk", compiler, figure)], figures[("gap", compiler, figure)]
                self.assertAlmostEqual(chunk.ratio_to_gap, chunk.value / gap.value, msg=(compiler, figure))
        # Against the other compiler's gap buffer it would be 1.3 times off.
        other = figures[("gap", "g++-12", "ns_per_edit")].value
        self.assertNotAlmostEqual(figures[("chunk", "clang++-19", "ns_per_edit")].ratio_to_gap,
                                  figures[("chunk", "clang++-19", "ns_per_edit")].value / other, places=2)

        metadata = about(recordings={"paper": {"sha256": "a" * 64, "edits": 259778, "length": 104852}},
                         compilers={"g++-12": {"version": "g++-12 (Debian 12.2.0-14) 12.2.0"},
                                    "clang++-19": {"version": "Debian clang version 19.1.7"}})
        in_process, whole = tables(rows, metadata)
        header = in_process.splitlines()[1].split()
        # One structure's compilers side by side.
        self.assertEqual(header, ["recording", "edits", "length", "typing", "chunk[g++-12]", "chunk[clang++-19]",
                                  "gap[g++-12]", "gap[clang++-19]"])
        cells = in_process.splitlines()[3].split()
        self.assertEqual([cells[index] for index in (6, 9, 12, 15)], ["x2.04", "x2.04", "x1.00", "x1.00"])
        self.assertIn("chunk[clang++-19]", whole)
        table = whole_process_table(rows)
        lines = {line[1]: dict(zip(table.header, line)) for line in table.lines if line}
        self.assertEqual(list(lines), ["chunk[g++-12]", "chunk[clang++-19]", "gap[g++-12]", "gap[clang++-19]"])
        # x chunk and +gap MiB against the structures of the same compiler:
        # the other's are 1.3 times apart.
        for compiler in ("g++-12", "clang++-19"):
            self.assertEqual(lines[f"chunk[{compiler}]"]["x chunk"], "1.00")
            self.assertEqual(lines[f"gap[{compiler}]"]["+gap MiB"], "+0.00")
        self.assertEqual(lines["gap[g++-12]"]["x chunk"], lines["gap[clang++-19]"]["x chunk"])

        with tempfile.TemporaryDirectory() as scratch:
            saved = Path(scratch) / "r.json"
            write_text(saved, to_json(metadata, rows, []))
            _, back = read_json(saved)
        self.assertEqual([line.compiler for line in back], [line.compiler for line in rows])
        lines = list(csv.DictReader(to_csv(metadata, rows).splitlines()))
        self.assertEqual({(line["structure"], line["compiler"]) for line in lines},
                         {(structure, compiler) for structure in ("chunk", "gap")
                          for compiler in ("g++-12", "clang++-19")})
        self.assertEqual({(line["compiler"], line["compiler_version"]) for line in lines},
                         {(name, about["version"]) for name, about in metadata["compilers"].items()})

    def test_a_compiler_brings_its_packages(self) -> None:
        # clang's link-time optimisation needs the archiver of its own version.
        cases = {"g++-12": ["g++-12"], "g++": ["g++"], "clang++-19": ["clang-19", "llvm-19"],
                 "clang++": ["clang", "llvm"], "clang-19": [], "icpx": [], "g++-12x": []}
        for name, packages in cases.items():
            self.assertEqual(compiler_packages(name), packages, name)

    def test_the_machines_compiler_keeps_the_plain_names(self) -> None:
        rows = compiled_rows("", 1.0)
        add_ratios(rows)
        header = tables(rows, about())[0].splitlines()[1].split()
        self.assertEqual(header, ["recording", "edits", "length", "typing", "chunk", "gap"])

    def test_a_comparison_pairs_figures_of_one_compiler(self) -> None:
        old = (about(), compiled_rows("g++-12", 1.0) + compiled_rows("clang++-19", 1.0))
        # clang's build a fifth slower, g++'s the second run of the same figures.
        new = (about(), compiled_rows("g++-12", 1.0) + compiled_rows("clang++-19", 1.2))
        marks = verdicts(compare(old, new, "old.json"))
        self.assertEqual(len(marks), 16)
        for (_, label, figure), mark in marks.items():
            if label.endswith("[clang++-19]"):
                self.assertEqual(mark, "slower", (label, figure))
            else:
                self.assertNotIn(mark, ("slower", "faster", "new", "gone"), (label, figure))
        # A run of the machine's compiler pairs with none of them.
        marks = verdicts(compare(old, (about(), compiled_rows("", 1.0)), "old.json"))
        self.assertEqual({mark for mark in marks.values()}, {"new", "gone"})

    @unittest.skipUnless((BUILD / "bin" / "replay-bench").exists(), f"no replay-bench in {BUILD}")
    def test_each_compilers_build_folder_times_every_structure(self) -> None:
        # Two compilers' folders, both this build: the command's plumbing,
        # not the compilers, is what is tested.
        with Folder(typed=TYPED) as folder:
            base = folder.path / "b"
            for compiler in ("c++", "g++"):
                (folder.path / f"b-{compiler}").symlink_to(BUILD, target_is_directory=True)
            out_json = folder.path / "r.json"
            run = bench("--compiler", "c++,g++", "--structures", "chunk,gap", "--json", str(out_json),
                        str(folder.recordings), build=base)
            self.assertEqual(run.returncode, 0, run.stderr)
            metadata, rows = read_json(out_json)
            self.assertEqual({(line.structure, line.compiler) for line in rows},
                             {(structure, compiler) for structure in ("chunk", "gap") for compiler in ("c++", "g++")})
            for line in rows:
                if line.structure == "gap" and line.figure == "ns_per_edit":
                    self.assertEqual(line.ratio_to_gap, 1.0)
            header = next(line for line in run.stdout.splitlines() if line.startswith("recording")).split()
            self.assertEqual(header[4:], ["chunk[c++]", "chunk[g++]", "gap[c++]", "gap[g++]"])
            rounds = json.loads(out_json.read_text())["metadata"]["in_process_rounds"]
            self.assertEqual([entry["compiler"] for entry in rounds], ["c++", "g++"])
            self.assertIn("c++: ", metadata["compiler"])
            self.assertIn("; g++: ", metadata["compiler"])


if __name__ == "__main__":
    unittest.main()
