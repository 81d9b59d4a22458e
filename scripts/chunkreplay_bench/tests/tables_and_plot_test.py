"""The tables folded to a terminal's width, and the plot's two formats."""

import sys
import tempfile
import unittest
from pathlib import Path

PROJECT = Path(__file__).resolve().parents[3]
sys.dont_write_bytecode = True
sys.path.insert(0, str(PROJECT / "scripts"))
from chunkreplay_bench.compare import compare  # noqa: E402
from chunkreplay_bench.plot import plot  # noqa: E402
from chunkreplay_bench.rows import add_ratios, time_row  # noqa: E402
from chunkreplay_bench.table_text import Table, render  # noqa: E402
from chunkreplay_bench.tables import tables  # noqa: E402

STRUCTURES = ("chunk", "gap", "gap-careful", "string", "rope", "cord", "echo")


def timed(scale: float = 1.0) -> list:
    rows = [time_row(recording, structure, "ns_per_edit",
                     [scale * (index + 1) * value for value in (10.0, 10.5, 9.5, 10.2)])
            for recording in ("component", "paper") for index, structure in enumerate(STRUCTURES)]
    add_ratios(rows)
    return rows


class WidthTest(unittest.TestCase):
    def test_a_wide_table_is_folded_into_blocks_that_repeat_the_names(self) -> None:
        about = {"recordings": {"paper": {"edits": 259778, "length": 104852}}}
        whole = tables(timed(), about)[0]
        self.assertGreater(max(len(line) for line in whole.splitlines()), 100)
        folded = tables(timed(), about, width=100)[0]
        self.assertLessEqual(max(len(line) for line in folded.splitlines()), 100)
        headers = [line.split() for line in folded.splitlines() if line.startswith("recording")]
        self.assertGreater(len(headers), 1)
        # Every structure once, each block led by the recording's name.
        about_columns = {"edits", "length", "typing"}
        self.assertEqual([name for header in headers for name in header[1:] if name not in about_columns],
                         list(STRUCTURES))
        self.assertTrue(all(header[0] == "recording" for header in headers))
        self.assertEqual(sum(line.startswith("paper ") for line in folded.splitlines()), len(headers))

    def test_a_column_wider_than_the_terminal_stands_alone(self) -> None:
        text = render(Table("t", ["name", "wide"], [["a", "x" * 50]], 1), width=20)
        self.assertEqual(text.splitlines()[1].split(), ["name", "wide"])

    def test_the_comparisons_header_is_folded_too(self) -> None:
        about = {"recordings": {name: {"sha256": name * 8} for name in ("component", "paper")}}
        text = compare((about, timed()), (about, timed(1.01)), "old.json", width=80)
        self.assertLessEqual(max(len(line) for line in text.splitlines()), 80, text)
        self.assertTrue(text.startswith("Against old.json: 0 of 14 figures moved"), text)


class PlotTest(unittest.TestCase):
    def test_png_or_svg_by_the_name(self) -> None:
        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            for name, start in (("p.png", b"\x89PNG"), ("p.svg", b"<?xml"), ("p", b"\x89PNG")):
                # Names from outside reach matplotlib as text, never as its markup.
                rows = timed()
                rows[0].structure = "$\\frac{a}{b}$"
                plot(rows, Path(scratch) / name, {"commit": "c0ffee"})
                self.assertTrue((Path(scratch) / name).read_bytes().startswith(start), name)
            svg = (Path(scratch) / "p.svg").read_text()
            self.assertIn("<svg", svg)


if __name__ == "__main__":
    unittest.main()
