"""A results file read back by --compare: held to the published schema, so
that a crafted or damaged file is refused with one line."""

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
from chunkreplay_bench.errors import ResultsError  # noqa: E402
from chunkreplay_bench.results_json import FORMAT, SCHEMA, read_json, to_json  # noqa: E402
from chunkreplay_bench.rows import count_row, rate_row, spread_row, time_row  # noqa: E402
from chunkreplay_bench.history import history_rows  # noqa: E402


def written() -> dict:
    """A file as a run writes it: every kind of row."""
    per_edit = time_row("paper", "chunk", "ns_per_edit", [3.3, 3.4, 3.2, 3.5])
    rows = [per_edit, rate_row(per_edit), time_row("paper", "chunk", "wall_ms", [1.2, 1.3, 1.25, 1.22]),
            spread_row("paper", "chunk", "peak_rss_kib", [4400, 4404]),
            count_row("paper", "chunk", "instructions", 12_113_925)]
    rows += history_rows("paper", "gap", 6, 5, {"peak_rss_kib": 4400},
                         {"held": 0, "peak_rss_kib": 4390, "history_nanoseconds": [50.0, 52.0],
                          "plain_nanoseconds": [49.0, 50.0], "read_nanoseconds": []})
    return json.loads(to_json({"commit": "c0ffee", "recordings": {"paper": {"sha256": "a" * 64}}}, rows, []))


class SchemaTest(unittest.TestCase):
    def test_the_schema_is_the_formats(self) -> None:
        self.assertEqual(json.loads(SCHEMA.read_text())["properties"]["format"]["const"], FORMAT)

    def test_a_crafted_or_damaged_file_is_refused_with_one_line(self) -> None:
        def with_row(change) -> dict:
            document = written()
            change(document["rows"])
            return document

        def set_first(field, value):
            return lambda rows: rows[0].__setitem__(field, value)

        cases = {
            # a damaged file: what the refusal names
            "a value of 0 ns": (with_row(set_first("value", 0)), "rows/0/value: 0 is less than or equal to"),
            "a value of -5 ns": (with_row(set_first("value", -5.0)), "rows/0/value: -5.0 is less than or equal"),
            "a row with empty samples": (with_row(set_first("samples", [])), "rows/0/samples: [] is too short"),
            "a sample of 0": (with_row(lambda rows: rows[2]["samples"].__setitem__(1, 0)), "rows/2/samples/1"),
            "1.7e308": (with_row(set_first("value", 1.7e308)), "rows/0/value: 1.7e+308 is greater than the maximum"),
            "duplicate rows": (with_row(lambda rows: rows.append(dict(rows[3]))),
                               f"rows/{len(written()['rows'])}: a second row of paper chunk peak_rss_kib"),
            "one figure twice, other values": (with_row(lambda rows: rows.append(dict(rows[0], value=9.0))),
                                               "a second row of paper chunk ns_per_edit"),
            "a ratio of 0": (with_row(set_first("ratio_to_gap", 0)), "rows/0/ratio_to_gap"),
            "a figure of no name": (with_row(set_first("figure", "speed")), "rows/0/figure"),
            "no runs": (with_row(set_first("runs", 0)), "rows/0/runs"),
        }
        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            path = Path(scratch) / "old.json"
            path.write_text(json.dumps(written()))
            _, rows = read_json(path)
            # Figures that may be 0 or below: no versions held, less memory.
            self.assertEqual({row.figure: row.value for row in rows if row.history}["history_versions"], 0)
            self.assertLess({row.figure: row.value for row in rows if row.history}["history_extra_rss_kib"], 0)
            for name, (document, message) in cases.items():
                path.write_text(json.dumps(document))
                with self.assertRaises(ResultsError, msg=name) as caught:
                    read_json(path)
                said = str(caught.exception)
                self.assertIn(message, said, name)
                self.assertNotIn("\n", said, name)
                self.assertLess(len(said), 400, name)
                self.assertIn(f"not a valid {FORMAT} file", said, name)

            # Through the command: one line, before anything is built.
            path.write_text(json.dumps(cases["a value of 0 ns"][0]))
            recording = Path(scratch) / "r.json"
            recording.write_text(json.dumps({"endContent": "a", "txns": [{"patches": [[0, 0, "a"]]}]}))
            fresh = Path(scratch) / "never-built"
            run = subprocess.run([sys.executable, "-m", "chunkreplay_bench", "--build-dir", str(fresh), "--compare",
                                  str(path), str(recording)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True, timeout=60,
                                 env=dict(os.environ, PYTHONPATH=str(PROJECT / "scripts"), PYTHONDONTWRITEBYTECODE="1"))
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertEqual(len(run.stderr.strip().splitlines()), 1, run.stderr)
            self.assertIn("rows/0/value", run.stderr)
            self.assertFalse(fresh.exists())


if __name__ == "__main__":
    unittest.main()
