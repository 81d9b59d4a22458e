"""The command's report, store and scans on small recordings, in process
only against the build named by REPLAY_BENCH_BUILD_DIR: every table and
picture a run with --compare and --history shows, the same page made again
from the results file, the runs kept and listed, the report over them, and
the page as headless Chromium opens it (a screenshot kept in the build
folder)."""

import html.parser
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
from chunkreplay_bench.pages import comparison_rows, moved_test  # noqa: E402
from test_html_report import browse, chromium, console  # noqa: E402

BUILD = Path(os.environ.get("REPLAY_BENCH_BUILD_DIR", PROJECT / "build"))
COMMAND = [sys.executable, "-m", "chunkreplay_bench"]
ENVIRONMENT = dict(os.environ, PYTHONPATH=str(PROJECT / "scripts"), PYTHONDONTWRITEBYTECODE="1")
TYPED = {"startContent": "", "endContent": "hello world!",
         "txns": [{"patches": [[0, 0, "helo"], [3, 0, "l"]]},
                  {"patches": [[5, 0, " wrld"], [7, 0, "o"], [11, 0, "!"]]}]}
# What a run in process with --compare and --history shows: each with a
# table and a picture; and those with tables only.
DRAWN = ("in-process", "ratios", "distributions", "history", "comparison")
TABLES_ONLY = ("recordings", "machine")


class Sections(html.parser.HTMLParser):
    """Each section's tables, pictures and the verdicts of its rows."""

    def __init__(self, text: str) -> None:
        super().__init__()
        self.sections, self.current = {}, None
        self.feed(text)

    def handle_starttag(self, tag: str, attributes: list) -> None:
        attributes = dict(attributes)
        if tag == "section":
            self.current = self.sections.setdefault(attributes["id"], {"table": 0, "img": [], "rows": []})
        elif self.current is not None and tag == "table":
            self.current["table"] += 1
        elif self.current is not None and tag == "img":
            self.current["img"].append(attributes["src"])
        elif self.current is not None and tag == "tr" and attributes.get("class"):
            self.current["rows"].append(attributes["class"])


def page(folder: Path) -> Sections:
    return Sections((folder / "index.html").read_text(encoding="utf-8"))


@unittest.skipUnless((BUILD / "bin" / "replay-bench").exists(), f"no replay-bench in {BUILD}")
class RunReportTest(unittest.TestCase):
    def setUp(self) -> None:
        scratch = tempfile.TemporaryDirectory(prefix="bench-pages-test-")
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name)
        (self.folder / "typed.json").write_text(json.dumps(TYPED))
        self.store = self.folder / "store"

    def bench(self, *arguments: str, recordings: bool = True) -> subprocess.CompletedProcess:
        command = COMMAND + ["--no-build", "--in-process-only", "--min-time", "0", "--processes", "2",
                             "--build-dir", str(BUILD), "--store", str(self.store), *arguments]
        if recordings:
            command.append(str(self.folder / "typed.json"))
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=240,
                              env=ENVIRONMENT, cwd=self.folder)

    def test_a_run_with_compare_and_history_reports_every_figure_and_keeps_itself(self) -> None:
        first = self.bench("--save", "first")
        self.assertEqual(first.returncode, 0, first.stderr)
        second = self.bench("--save", "second", "--compare", "first", "--history", "1", "--html",
                            str(self.folder / "report"), "--json", str(self.folder / "second.json"))
        self.assertEqual(second.returncode, 0, second.stderr)
        shown = page(self.folder / "report")
        for identifier in DRAWN:
            self.assertGreater(shown.sections[identifier]["table"], 0, identifier)
            self.assertTrue(shown.sections[identifier]["img"], identifier)
        for identifier in TABLES_ONLY:
            self.assertGreater(shown.sections[identifier]["table"], 0, identifier)
        self.assertTrue(shown.sections["comparison"]["rows"])
        self.assertTrue(set(shown.sections["comparison"]["rows"]) <=
                        {"slower", "faster", "not-moved", "undecided", "machine", "new", "gone"},
                        shown.sections["comparison"]["rows"])
        for section in shown.sections.values():
            for source in section["img"]:
                self.assertEqual((self.folder / "report" / source).read_bytes()[:4], b"\x89PNG")

        # The page again, from the results file and from the stored run.
        for source in (str(self.folder / "second.json"), "second"):
            with self.subTest(source):
                again = self.bench("--report-from", source, "--html", str(self.folder / "again"), recordings=False)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual({name: (part["table"], len(part["img"]), part["rows"])
                                  for name, part in page(self.folder / "again").sections.items()},
                                 {name: (part["table"], len(part["img"]), part["rows"])
                                  for name, part in shown.sections.items()})

        listed = self.bench("--list-runs", recordings=False)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual([line.split()[0] for line in listed.stdout.splitlines()], ["name", "first", "second"])
        over = self.bench("--store-report", str(self.folder / "over"), recordings=False)
        self.assertEqual(over.returncode, 0, over.stderr)
        self.assertTrue(page(self.folder / "over").sections["ns-per-edit"]["img"])

        if not chromium():
            self.skipTest("no chromium on PATH nor in CHROMIUM")
        opened = browse((self.folder / "report" / "index.html").as_uri(), "--dump-dom")
        self.assertEqual(opened.returncode, 0, opened.stderr[-2000:])
        self.assertEqual(console(opened), [])
        dom = Sections(opened.stdout)
        for identifier in DRAWN:
            self.assertTrue(dom.sections[identifier]["img"], identifier)
        screenshot = BUILD / "bench-run-report.png"
        shot = browse((self.folder / "report" / "index.html").as_uri(), f"--screenshot={screenshot}",
                      "--window-size=1280,2400")
        self.assertEqual(shot.returncode, 0, shot.stderr[-2000:])
        self.assertEqual(screenshot.read_bytes()[:4], b"\x89PNG")

    def test_a_scan_measures_each_size_and_draws_it(self) -> None:
        run = self.bench("--scale", "1,4", "--html", str(self.folder / "report"), "--json",
                         str(self.folder / "run.json"))
        self.assertEqual(run.returncode, 0, run.stderr)
        metadata = json.loads((self.folder / "run.json").read_text())["metadata"]
        self.assertEqual(metadata["scale"], {"typed": {"1": "typed", "4": "typed-x4"}})
        lengths = {name: metadata["recordings"][name]["length"] for name in ("typed", "typed-x4")}
        self.assertGreaterEqual(lengths["typed-x4"], 4 * lengths["typed"])
        scan = page(self.folder / "report").sections["scale"]
        self.assertEqual((scan["table"], len(scan["img"])), (1, 1))

    def test_refusals_are_one_line_before_anything_is_measured(self) -> None:
        (self.folder / "file").write_text("")
        text = "x" * 100_000
        (self.folder / "big.json").write_text(json.dumps({"startContent": "", "endContent": text,
                                                          "txns": [{"patches": [[0, 0, text]]}]}))
        taken = self.bench("--save", "taken")
        self.assertEqual(taken.returncode, 0, taken.stderr)
        cases = {
            "a report without its folder": (["--report-from", "x.json"], 2),
            "a name with a slash": (["--save", "../x"], 2),
            "a name ending in .json": (["--save", "x.json"], 2),
            "a name taken": (["--save", "taken"], 1),
            "no stored run of that name nor file": (["--compare", "missing"], 1),
            "a scale of 0": (["--scale", "0"], 2),
            "a scale above the bound": (["--scale", "1001"], 2),
            "a scale that is no number": (["--scale", "1,x"], 2),
            "a scaled document above the bound": (["--scale", "1000", str(self.folder / "big.json")], 1),
            "a report into a file": (["--html", str(self.folder / "file")], 1),
            "two modes": (["--list-runs", "--store-report", "x"], 2),
            "a bisect of a figure not measured": (["--bisect", "a..b", "--figure", "replay-x:ns"], 2),
            "commits without a build": (["--commits", "a..b"], 2),
        }
        for name, (arguments, status) in cases.items():
            with self.subTest(name):
                run = self.bench(*arguments)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertEqual(len(run.stderr.strip().splitlines()), 1, run.stderr)
        self.assertEqual(sorted(path.name for path in self.store.iterdir()), ["taken.json"])


class ComparisonRowsTest(unittest.TestCase):
    def test_the_report_shows_the_change_the_verdict_was_made_on(self) -> None:
        figures = [
            {"recording": "r", "structure": "chunk", "figure": "ns_per_edit", "old": 2.0, "new": 1.5,
             "median_change": -0.25, "floor_change": 0.1, "p": 0.01, "verdict": "slower"},
            {"recording": "r", "structure": "gap", "figure": "instructions", "old": 10, "new": 10,
             "median_change": 0.0, "floor_change": None, "p": None, "verdict": "not moved"},
            {"recording": "r", "structure": "chunk", "figure": "history_slowdown", "history": 10, "old": 1,
             "new": 1, "median_change": 0.0, "floor_change": None, "p": 0.5, "verdict": "undecided: noisy 9%"},
            {"recording": "r", "structure": "chunk", "build": "plain", "allocator": "jemalloc", "compiler": "g++-12",
             "figure": "wall_ms", "old": None, "new": 3.0, "median_change": None, "floor_change": None,
             "p": None, "verdict": "new"},
        ]
        rows = comparison_rows({"figures": figures})
        self.assertEqual([(row["structure"], row["figure"], row["change"]) for row in rows],
                         [("chunk", "ns_per_edit", 0.1), ("gap", "instructions", 0.0),
                          ("chunk", "history_slowdown K=10", 0.0), ("chunk-plain@jemalloc[g++-12]", "wall_ms", None)])
        self.assertEqual(comparison_rows(None), [])

    def test_the_store_report_judges_a_move_as_the_comparison_does(self) -> None:
        cases = [("instructions", [1000], [1005], False), ("instructions", [1000], [1020], True),
                 ("wall_ms", [10.0, 10.1, 9.9, 10.0, 10.2], [20.0, 20.1, 19.9, 20.0, 20.2], True),
                 ("wall_ms", [10.0, 10.1, 9.9, 10.0, 10.2], [10.1, 10.0, 9.9, 10.2, 10.0], False),
                 ("peak_rss_kib", [], [10.0], False)]
        for figure, old, new, moved in cases:
            with self.subTest(figure=figure, old=old, new=new):
                self.assertEqual(moved_test(figure)(old, new), moved)


if __name__ == "__main__":
    unittest.main()
