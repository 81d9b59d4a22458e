"""A comparison that says when it cannot tell, names what each change is of,
reaches every output file and can fail a CI run; results files that keep
what the statistics need."""

import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

PROJECT = Path(__file__).resolve().parents[3]
sys.dont_write_bytecode = True
sys.path.insert(0, str(PROJECT / "scripts"))
from chunkreplay_bench.report import wide_floors  # noqa: E402
from chunkreplay_bench.compare import compared  # noqa: E402
from chunkreplay_bench.results_json import MAX_KEPT_ROUNDS, read_json, to_json  # noqa: E402
from chunkreplay_bench.rows import time_row  # noqa: E402

BUILD = Path(os.environ.get("REPLAY_BENCH_BUILD_DIR", PROJECT / "build"))
# Each run is kept in a store: the tests' own, not the build folder's.
STORE = tempfile.TemporaryDirectory(prefix="bench-test-store-")
COMMAND = [sys.executable, "-m", "chunkreplay_bench", "--store", STORE.name]
ENVIRONMENT = dict(os.environ, PYTHONPATH=str(PROJECT / "scripts"), PYTHONDONTWRITEBYTECODE="1")
TYPED = {"startContent": "", "endContent": "hello world!",
         "txns": [{"patches": [[0, 0, "helo"], [3, 0, "l"]]}, {"patches": [[5, 0, " wrld"], [7, 0, "o"], [11, 0, "!"]]}]}


def about() -> dict:
    return {"commit": "c0ffee", "recordings": {"paper": {"sha256": "a" * 64}}}


def passes(gap: list, mine: list, structure: str = "rope") -> list:
    """A gap buffer and one structure timed in the same passes."""
    floor = time_row("paper", "gap", "wall_ms", gap)
    timed = time_row("paper", structure, "wall_ms", mine)
    timed.round_ratios = [a / b for a, b in zip(mine, gap)]
    return [floor, timed]


def marks(data: dict) -> dict:
    return {(entry["structure"], entry["figure"]): entry for entry in data["figures"]}


class UndecidedTest(unittest.TestCase):
    def test_noise_that_cannot_resolve_the_least_change_is_said_so(self) -> None:
        # Unpinned: the floor's own passes spread 0.8 to 4.7 ms, and a real
        # 1.7x slowdown of the medians drowns in its ratios.
        old_gap = [0.8, 4.7, 1.2, 3.9, 0.9, 4.4, 2.0, 1.1, 3.0, 4.6]
        new_gap = [4.5, 0.9, 3.8, 1.0, 4.7, 1.3, 0.8, 3.1, 4.2, 2.2]
        old = passes(old_gap, [20.2 + 0.1 * index for index in range(10)])
        new = passes(new_gap, [34.7 + 0.1 * index for index in range(10)])
        text, data = compared((about(), old), (about(), new), "old.json")
        rope = marks(data)[("rope", "wall_ms")]
        self.assertRegex(rope["verdict"], r"^undecided: noisy \d+%$", text)
        self.assertTrue(text.startswith("Against old.json: 0 of 2 figures moved, "), text)
        self.assertIn("undecided (noisy)", text.splitlines()[0])
        self.assertIn("--pin CPU", text)
        # Both changes shown, each labelled: the median's +71%, the ratio's own.
        self.assertAlmostEqual(rope["median_change"], 35.15 / 20.65 - 1, places=6)
        self.assertIsNotNone(rope["floor_change"])
        header = next(line for line in text.splitlines() if line.startswith("recording"))
        self.assertEqual(header.split()[5:], ["median", "x", "floor", "p", "moved"])
        line = next(line for line in text.splitlines() if line.startswith("paper") and " rope " in line)
        self.assertIn("+70.2%", line)

    def test_steady_rounds_still_say_not_moved(self) -> None:
        steady = [1.0 + 0.002 * index for index in range(10)]
        old = passes(steady, [2.0 * value for value in steady])
        _, data = compared((about(), old), (about(), old), "old.json")
        self.assertEqual(marks(data)[("rope", "wall_ms")]["verdict"], "not moved")

    def test_a_floor_that_spreads_wide_is_warned_of(self) -> None:
        wide = passes([0.8, 4.7, 1.2, 3.9, 0.9], [20.0, 21.0, 20.5, 20.2, 20.8])
        steady = passes([1.0, 1.01, 0.99, 1.0, 1.02], [20.0, 21.0, 20.5, 20.2, 20.8])
        warnings = wide_floors(wide)
        self.assertEqual(len(warnings), 1)
        self.assertRegex(warnings[0], r"^warning: gap on paper spread \d+% in wall_ms", warnings)
        self.assertIn("--pin CPU", warnings[0])
        # Already pinned, the hint would send the user round in a circle.
        self.assertNotIn("--pin CPU", wide_floors(wide, pinned=True)[0])
        self.assertEqual(wide_floors(steady), [])


class KeptSamplesTest(unittest.TestCase):
    def test_a_row_keeps_what_the_statistics_need(self) -> None:
        samples = [1.0 + (index % 7) * 0.01 for index in range(20_000)]
        row = time_row("p", "chunk", "ns_per_edit", samples, process_rounds=[2000] * 10,
                       round_ratios=[2.0] * 20_000, round_ratios_careful=[1.9] * 20_000)
        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            path = Path(scratch) / "r.json"
            path.write_text(to_json({}, [row], []))
            self.assertLess(path.stat().st_size, 200_000)
            _, (back,) = read_json(path)
        self.assertLessEqual(len(back.samples), MAX_KEPT_ROUNDS)
        self.assertEqual(len(back.round_ratios), len(back.samples))
        self.assertEqual(len(back.round_ratios_careful), len(back.samples))
        self.assertEqual(back.process_rounds, [len(back.samples) // 10] * 10)
        # The figures are those of every round.
        self.assertEqual((back.runs, back.value, back.low, back.high), (20_000, row.value, row.low, row.high))


@unittest.skipUnless((BUILD / "bin" / "replay-bench").exists(), f"no replay-bench in {BUILD}")
class ComparisonFilesTest(unittest.TestCase):
    def test_the_comparison_reaches_every_file_and_can_fail_the_run(self) -> None:
        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            folder = Path(scratch)
            (folder / "recordings").mkdir()
            (folder / "recordings" / "typed.json").write_text(json.dumps(TYPED))

            def bench(*arguments: str) -> subprocess.CompletedProcess:
                return subprocess.run(COMMAND + ["--no-build", "--in-process-only", "--min-time", "0",
                                                 "--structures", "chunk,gap", "--build-dir", str(BUILD), *arguments,
                                                 str(folder / "recordings")],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=240,
                                      env=ENVIRONMENT)

            first = bench("--json", str(folder / "old.json"))
            self.assertEqual(first.returncode, 0, first.stderr)
            self.assertNotIn("comparison", json.loads((folder / "old.json").read_text()))
            run = bench("--compare", str(folder / "old.json"), "--json", str(folder / "new.json"),
                        "--csv", str(folder / "new.csv"), "--markdown", str(folder / "new.md"))
            self.assertEqual(run.returncode, 0, run.stderr)
            comparison = json.loads((folder / "new.json").read_text())["comparison"]
            self.assertEqual({(entry["structure"], entry["figure"]) for entry in comparison["figures"]},
                             {("chunk", "ns_per_edit"), ("gap", "ns_per_edit")})
            self.assertEqual(comparison["counted"], 2)
            with open(folder / "new.csv", newline="", encoding="utf-8") as stream:
                lines = list(csv.DictReader(stream))
            verdicts = {line["structure"]: line["compared_verdict"] for line in lines
                        if line["figure"] == "ns_per_edit"}
            self.assertEqual(set(verdicts), {"chunk", "gap"})
            self.assertTrue(all(verdicts.values()), verdicts)
            self.assertIn("**Against ", (folder / "new.md").read_text())
            self.assertIn("| recording | structure | figure | old | new | median | x floor | p | moved |",
                          (folder / "new.md").read_text())

            # The old chunk zipper twice as fast against the same gap buffer:
            # now slower, and --fail-on slower says so in its status. Every
            # old figure three times slower: nothing is slower now.
            def scaled(structures: tuple, scale: float) -> Path:
                document = json.loads((folder / "old.json").read_text())
                for row in document["rows"]:
                    if row["structure"] in structures and row["figure"] == "ns_per_edit":
                        for name in ("value", "low", "high", "minimum"):
                            row[name] *= scale
                        for name in ("samples", "round_ratios", "round_ratios_careful"):
                            row[name] = [value * scale for value in row[name]]
                        row["ratio_to_gap"] *= scale
                target = folder / f"scaled-{scale}.json"
                target.write_text(json.dumps(document))
                return target

            failed = bench("--compare", str(scaled(("chunk",), 0.5)), "--fail-on", "slower",
                           "--json", str(folder / "failed.json"))
            self.assertEqual(failed.returncode, 3, failed.stdout + failed.stderr)
            self.assertRegex(failed.stderr.strip().splitlines()[-1], r"^bench: \d+ figures? slower against .*"
                                                                     r"\(--fail-on slower\)$")
            figures = json.loads((folder / "failed.json").read_text())["comparison"]["figures"]
            self.assertEqual([entry["verdict"] for entry in figures if entry["structure"] == "chunk"], ["slower"])
            passed = bench("--compare", str(scaled(("chunk", "gap"), 3.0)), "--fail-on", "slower")
            self.assertEqual(passed.returncode, 0, passed.stdout + passed.stderr)
            refused = bench("--fail-on", "slower")
            self.assertEqual(refused.returncode, 2)
            self.assertIn("--fail-on needs --compare", refused.stderr)


if __name__ == "__main__":
    unittest.main()
