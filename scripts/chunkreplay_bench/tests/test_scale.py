"""Recordings made K times longer, and the chart against the document's size."""

import gzip
import json
import tempfile
import unittest
from pathlib import Path

import report_fixture as fixture
from chunkreplay_bench import html_report, scale
from test_html_report import Page


def replay(recording: dict) -> str:
    """The text the recording's edits leave, each clipped to the document."""
    text = recording.get("startContent", "")
    for txn in recording["txns"]:
        for position, deleted, inserted in txn["patches"]:
            position = min(position, len(text))
            text = text[:position] + inserted + text[position + deleted:]
    return text


TYPED = {"startContent": "", "endContent": "hello world!",
         "txns": [{"patches": [[0, 0, "helo"], [3, 0, "l"]]},
                  {"patches": [[5, 0, " wrld"], [7, 0, "o"], [11, 0, "!"]]}]}


class ScaleTest(unittest.TestCase):
    def test_the_padded_recording_replays_to_its_end_content_at_its_scale(self) -> None:
        # Positions of the original past its end, text that starts the
        # document, code points, and no endContent at all.
        cases = {
            "typed from empty": TYPED,
            "a start and a deletion": {"startContent": "abcdef", "endContent": "abXe",
                                       "txns": [{"patches": [[2, 2, "X"]]}, {"patches": [[4, 1, ""]]}]},
            "code points": {"startContent": "", "endContent": "étoile ✓",
                            "txns": [{"patches": [[0, 0, "étoile"]]}, {"patches": [[6, 0, " ✓"]]}], "agent": 3},
            "an edit outside the document": {"startContent": "", "endContent": "ab?",
                                             "txns": [{"patches": [[0, 0, "ab"], [99, 0, "?"]]}]},
        }
        for name, recording in cases.items():
            for factor in (1, 3, 2000):
                with self.subTest(name, factor=factor):
                    result = scale.scaled(recording, factor)
                    text = replay(result)
                    self.assertEqual(text, result["endContent"])
                    self.assertIn(recording["endContent"], text)
                    self.assertEqual(result.get("agent"), recording.get("agent"))
                    if factor > 1:
                        length = max(1, len(recording["endContent"]))
                        # At least a block either side of the recording's text.
                        self.assertLessEqual(abs(len(text) - max(factor * length, 2 * scale.BLOCK)),
                                             scale.BLOCK + length)
                        self.assertTrue(text.startswith(result["txns"][0]["patches"][0][2][:10]))
        unnamed = dict(TYPED)
        del unnamed["endContent"]
        self.assertNotIn("endContent", scale.scaled(unnamed, 5))
        self.assertEqual(scale.final_length(unnamed), 12)

    def test_what_is_refused_in_one_line(self) -> None:
        cases = {
            "a scale of 0": (TYPED, 0, {}),
            "a scale that is a truth": (TYPED, True, {}),
            "a block past the merge limit": (TYPED, 2, {"block": 2000}),
            "a document above the bound": (TYPED, 1000, {"max_length": 10_000}),
            "concurrent editing": (dict(TYPED, kind="concurrent"), 2, {}),
            "a patch of two fields": ({"txns": [{"patches": [[0, "x"]]}]}, 2, {}),
            "a negative position": ({"txns": [{"patches": [[-1, 0, "x"]]}]}, 2, {}),
            "no transactions": ({"startContent": ""}, 2, {}),
        }
        for name, (recording, factor, options) in cases.items():
            with self.subTest(name):
                with self.assertRaises(scale.ScaleError) as raised:
                    scale.scaled(recording, factor, **options)
                self.assertNotIn("\n", str(raised.exception))

    def test_a_packed_recording_is_written_scaled(self) -> None:
        with tempfile.TemporaryDirectory(prefix="scale-test-") as scratch:
            source = Path(scratch) / "typed.json.gz"
            source.write_bytes(gzip.compress(json.dumps(TYPED).encode()))
            output = Path(scratch) / "typed-x10.json"
            length = scale.write_scaled(source, 10, output)
            self.assertEqual(length, len(json.loads(output.read_text())["endContent"]))
            (Path(scratch) / "broken.json").write_text("{")
            with self.assertRaises(scale.ScaleError):
                scale.write_scaled(Path(scratch) / "broken.json", 10, output)

    def test_the_chart_and_the_reports_section_against_the_documents_length(self) -> None:
        document = fixture.document()
        base = [row for row in document["rows"] if row["recording"] == "paper"]
        renamed = {factor: [dict(row, recording=f"paper-x{factor}") for row in base] for factor in (1, 10, 100)}
        metadata = dict(document["metadata"], recordings={f"paper-x{factor}": {"length": 104_852 * factor}
                                                          for factor in renamed})
        with tempfile.TemporaryDirectory(prefix="scale-test-") as scratch:
            chart = Path(scratch) / "scan.png"
            self.assertTrue(scale.scale_chart(renamed, {k: 104_852 * k for k in renamed}, chart))
            self.assertEqual(chart.read_bytes()[:4], b"\x89PNG")
            self.assertFalse(scale.scale_chart({}, {}, Path(scratch) / "none.png"))
            run = dict(document, metadata=metadata, rows=[row for rows in renamed.values() for row in rows])
            page = Page(html_report.write_report(run, Path(scratch) / "report",
                                                 scales={"paper": {k: f"paper-x{k}" for k in renamed}}).read_text())
            self.assertEqual(page.sections["scale"]["table"], 1)
            self.assertEqual(len(page.sections["scale"]["img"]), 1)


if __name__ == "__main__":
    unittest.main()
