"""The benchmark command on small recordings: what it writes and refuses.

Runs scripts/bench.py in process-only mode against the replay-bench of the
build named by REPLAY_BENCH_BUILD_DIR, so nothing is built and no timing is
asserted; the checks are on the rows, files and lines the command produces.
"""

import csv
import gzip
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

PROJECT = Path(__file__).resolve().parent.parent
# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(PROJECT / "scripts"))
import bench as command  # noqa: E402
import bench_results as results  # noqa: E402

BUILD = Path(os.environ.get("REPLAY_BENCH_BUILD_DIR", PROJECT / "build"))
STRUCTURES = {"chunk", "gap", "string", "rope", "cord"}

TYPED = {"startContent": "", "endContent": "hello world!",
         "txns": [{"patches": [[0, 0, "helo"], [3, 0, "l"]]}, {"patches": [[5, 0, " wrld"], [7, 0, "o"], [11, 0, "!"]]}]}
CONCURRENT = {"kind": "concurrent", "endContent": "ab",
              "txns": [{"parents": [], "agent": 0, "patches": [[0, 0, "a"]]},
                       {"parents": [0], "agent": 1, "patches": [[1, 0, "b"]]}]}


def bench(*arguments: str) -> subprocess.CompletedProcess:
    command = [sys.executable, str(PROJECT / "scripts" / "bench.py"), "--no-build", "--in-process-only",
               "--min-time", "0", "--build-dir", str(BUILD)] + list(arguments)
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=240)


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

            metadata, rows = results.read_json(out_json)
            pairs = {(row.recording, row.structure, row.figure) for row in rows}
            expected = {(recording, structure, figure) for recording in ("cut", "typed") for structure in STRUCTURES
                        for figure in ("ns_per_edit", "edits_per_second")}
            self.assertEqual(pairs, expected)
            self.assertEqual(len(rows), len(expected))
            for key in ("commit", "dirty", "compiler", "flags", "build_type", "cpu", "cores", "kernel", "allocator",
                        "date"):
                self.assertIn(key, metadata)
            self.assertEqual(metadata["recordings"]["typed"]["edits"], 5)
            self.assertEqual(metadata["recordings"]["typed"]["length"], 12)
            self.assertEqual(metadata["recordings"]["cut"]["length"], 7)
            hashes = {name: hashlib.sha256((folder.recordings / f"{name}.json").read_bytes()).hexdigest()
                      for name in ("cut", "typed")}
            self.assertEqual({name: metadata["recordings"][name]["sha256"] for name in hashes}, hashes)
            gap = [row for row in rows if row.structure == "gap" and row.figure == "ns_per_edit"]
            self.assertTrue(all(row.ratio_to_gap == 1.0 for row in gap))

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
            self.assertEqual(set(header.split()) - {"recording", "edits", "length"}, STRUCTURES)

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
            metadata, _ = results.read_json(folder.path / "out" / "r.json")
            self.assertEqual(metadata["recordings"]["typed"]["path"], str((folder.recordings / "typed.json").resolve()))

    @unittest.skipUnless(reader_refuses_concurrent(), "the recording reader of this build reads concurrent recordings")
    def test_a_concurrent_recording_is_skipped_with_one_line(self) -> None:
        with Folder(typed=TYPED, concurrent=CONCURRENT) as folder:
            out_json = folder.path / "r.json"
            run = bench("--json", str(out_json), str(folder.recordings))
            self.assertEqual(run.returncode, 0, run.stderr)
            _, rows = results.read_json(out_json)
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
            hostile = {"digits": '{"format": "%s", "rows": [{"value": 1%s}]}' % (results.FORMAT, "0" * 400),
                       "deep": "[" * 100_000 + "]" * 100_000,
                       "infinite": results.to_json({}, [row("chunk", "ns_per_edit", 7.0, 6.0, 8.0)], []).replace(
                           '"value": 7.0', '"value": 1e400')}
            for name, text in hostile.items():
                (folder.path / f"{name}.json").write_text(text)
            os.mkfifo(folder.path / "fifo.json")

            def compare(name: str) -> list:
                return ["--compare", str(folder.path / name), str(folder.recordings)]
            cases = {
                "missing file": ([str(folder.path / "absent.json")], 1, "no such file or folder"),
                "missing folder": ([str(folder.path / "never-built-either")], 1, "no such file or folder"),
                "unknown option": (["--fast", str(folder.recordings)], 2, "unrecognized arguments"),
                "unknown allocator": (["--allocator", "tcmalloc", str(folder.recordings)], 2, "tcmalloc"),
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
                # CMake splits lists at ';', valgrind expands '%p', a newline ends a line of build.ninja.
                "list separator in the build folder": (["--build-dir", str(fresh) + ";x", str(folder.recordings)], 2,
                                                       "no ';'"),
                "valgrind's %p in the build folder": (["--build-dir", str(fresh) + "%p", str(folder.recordings)], 2,
                                                      "no ';'"),
                "newline in the build folder": (["--build-dir", str(fresh) + "\nx", str(folder.recordings)], 2,
                                                "no ';'"),
            }
            for name, (arguments, status, message) in cases.items():
                command = [sys.executable, str(PROJECT / "scripts" / "bench.py"), "--build-dir", str(fresh)] + arguments
                run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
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
                recording = command.Recording("x", source.resolve(), True)
                command.stage_recordings([recording], staged)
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
            self.assertEqual(command.recording_hash(packed), hashlib.sha256(plain.read_bytes()).hexdigest())
            self.assertEqual(command.recording_hash(plain), command.recording_hash(packed))
            broken = folder.recordings / "broken.gz"
            broken.write_bytes(packed.read_bytes()[:-9])
            with self.assertRaisesRegex(command.BenchError, "broken.gz: cannot read"):
                command.recording_hash(broken)

    def test_no_name_is_a_target_of_another_recording(self) -> None:
        taken = set()
        names = [command.safe_name(stem, taken) for stem in ("a", "a_trace", "paper_trace", "paper", "trace", "x y")]
        self.assertEqual(names, ["a", "a_trace-2", "paper_trace-2", "paper-2", "trace-2", "x_y"])
        for name in names:
            self.assertNotIn(f"{name}_trace", names)


def row(structure: str, figure: str, value: float, low: float, high: float) -> results.Row:
    return results.Row("paper", structure, figure, value, low, high, low, 5, unit=results.FIGURES[figure])


class CompareTest(unittest.TestCase):
    def test_only_figures_beyond_their_noise_are_marked(self) -> None:
        old = [row("chunk", "ns_per_edit", 10.0, 9.8, 10.2), row("gap", "ns_per_edit", 3.0, 2.9, 3.1),
               results.count_row("paper", "chunk", "instructions", 26_000_000),
               row("rope", "wall_ms", 90.0, 88.0, 92.0)]
        new = [row("chunk", "ns_per_edit", 12.0, 11.7, 12.3),          # moved: bands apart
               row("gap", "ns_per_edit", 3.05, 2.95, 3.15),            # within the noise
               results.count_row("paper", "chunk", "instructions", 24_000_000),  # fewer instructions
               row("cord", "wall_ms", 400.0, 390.0, 410.0)]            # new structure
        with tempfile.TemporaryDirectory() as scratch:
            # Through the file, as --compare reads it.
            saved = Path(scratch) / "old.json"
            results.write_text(saved, results.to_json({"commit": "x"}, old, []))
            _, old_rows = results.read_json(saved)
        text, moved = results.compare(old_rows, new)
        self.assertEqual(moved, 2)
        lines = {tuple(line.split()[:3]): line for line in text.splitlines()[2:]}
        self.assertTrue(lines[("paper", "chunk", "ns_per_edit")].endswith("slower"))
        self.assertTrue(lines[("paper", "chunk", "instructions")].endswith("faster"))
        self.assertRegex(lines[("paper", "gap", "ns_per_edit")], r"\+1\.7%$")
        self.assertIn("new", lines[("paper", "cord", "wall_ms")])
        self.assertIn("gone", lines[("paper", "rope", "wall_ms")])


if __name__ == "__main__":
    unittest.main()
