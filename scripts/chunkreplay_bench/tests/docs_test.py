"""--update-docs: the figures between the pages' markers, from a run."""

import sys
import tempfile
import unittest
from pathlib import Path

PROJECT = Path(__file__).resolve().parents[3]
sys.dont_write_bytecode = True
sys.path.insert(0, str(PROJECT / "scripts"))
from chunkreplay_bench.docs import PAGES, figures, rewritten, update_docs  # noqa: E402
from chunkreplay_bench.errors import BenchError  # noqa: E402
from chunkreplay_bench.rows import add_ratios, count_row, time_row  # noqa: E402


def run() -> tuple:
    rows = []
    for structure, program, count, ns in (("gap", "bench-gap-paper", 13_200_000, 2.6),
                                          ("gap-careful", "bench-gap-careful-paper", 12_000_000, 2.7),
                                          ("chunk", "replay-paper", 12_113_925, 5.1)):
        rows.append(time_row("paper", structure, "ns_per_edit", [ns, ns * 1.01, ns * 0.99]))
        rows.append(count_row("paper", structure, "instructions", count, program=program))
        rows.append(time_row("paper", structure, "wall_ms", [ns / 2, ns / 2], program=program))
    add_ratios(rows)
    return rows, {"commit": "0123456789abcdef", "pin": 12,
                  "recordings": {"paper": {"edits": 259778, "length": 104852}}}


class UpdateDocsTest(unittest.TestCase):
    def test_the_pages_markers_are_pairs_of_known_figures(self) -> None:
        for page in PAGES:
            text = (PROJECT / page).read_text(encoding="utf-8")
            self.assertEqual(rewritten(text, {}, page)[0], text, page)
        for page in ("README.md", "docs/cmake.md"):
            self.assertIn("<!-- bench instructions:replay-paper -->", (PROJECT / page).read_text(encoding="utf-8"))

    def test_a_run_rewrites_what_it_measured_and_leaves_the_rest(self) -> None:
        rows, about = run()
        found = figures(rows, about)
        self.assertEqual(found["instructions:replay-paper"], "12.1 M")
        self.assertEqual(found["instructions-x-gap:replay-paper"], "0.92")
        self.assertEqual(found["instructions-x-careful:replay-paper"], "1.01")
        self.assertEqual(found["commit"], "0123456")
        self.assertEqual(found["pin"], "--pin 12")
        self.assertEqual(figures(rows, dict(about, pin=None))["pin"], "unpinned")
        self.assertEqual(found["wall-x-gap:replay-paper"], "1.96")
        self.assertEqual(found["wall-x-careful:replay-paper"], "1.89")
        page = ("Commit <!-- bench commit -->old<!-- /bench commit -->: <!-- bench instructions:replay-paper -->"
                "9 M<!-- /bench instructions:replay-paper -->, component <!-- bench instructions:replay-component -->"
                "1.64 M<!-- /bench instructions:replay-component -->.\n<!-- bench in-process -->\nold\n"
                "<!-- /bench in-process -->\n")
        text, names = rewritten(page, found, "page.md")
        self.assertIn("Commit <!-- bench commit -->0123456<!-- /bench commit -->", text)
        self.assertIn("-->12.1 M<!--", text)
        self.assertIn("-->1.64 M<!--", text, "component was not measured")
        self.assertIn("<!-- bench in-process -->\n```\nIn process: ns per edit", text)
        self.assertEqual(sorted(names), ["commit", "in-process", "instructions:replay-paper"])
        self.assertEqual(rewritten(text, found, "page.md")[0], text)

        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            (Path(scratch) / "docs").mkdir()
            (Path(scratch) / "README.md").write_text(page)
            said = update_docs(rows, about, Path(scratch))
            self.assertEqual(said, ["README.md: 3 figures from this run (commit, in-process, "
                                    "instructions:replay-paper)"])
            self.assertEqual((Path(scratch) / "README.md").read_text(), text)

    def test_markers_that_are_not_pairs_of_known_names_are_refused(self) -> None:
        cases = {"no end": "<!-- bench commit -->abc", "another end": "<!-- bench commit -->a<!-- /bench tables -->",
                 "an unknown name": "<!-- bench speed -->1<!-- /bench speed -->"}
        for name, text in cases.items():
            with self.assertRaises(BenchError, msg=name):
                rewritten(text, {}, "page.md")


if __name__ == "__main__":
    unittest.main()
