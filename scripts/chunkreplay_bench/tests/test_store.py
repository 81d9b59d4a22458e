"""The results store: runs kept under names, looked up, listed, and drawn
over the runs with the moves marked."""

import json
import re
import tempfile
import unittest
from pathlib import Path

import report_fixture as fixture
from chunkreplay_bench import store
from test_html_report import Page


def slower(old: list, new: list) -> bool:
    """A stand-in for the comparison's own test: every new sample above
    every old one by a tenth."""
    return min(new) > 1.1 * max(old)


class StoreTest(unittest.TestCase):
    def setUp(self) -> None:
        scratch = tempfile.TemporaryDirectory(prefix="store-test-")
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name) / "bench-results"

    def test_a_run_is_kept_under_its_name_and_found_again(self) -> None:
        document = fixture.document(commit="c0ffee" + "0" * 34)
        first = store.save(self.folder, document)
        self.assertEqual(first.name, "20270103T120000-c0ffee000000")
        self.assertEqual((first.commit[:6], first.compiler, first.flags, first.machine),
                         ("c0ffee", "c++ (Debian 12.2.0) 12.2.0", "-O3 -flto", "AMD EPYC, 15 CPUs"))
        second = store.save(self.folder, document)
        self.assertEqual(second.name, first.name + "-2")
        named = store.save(self.folder, document, "baseline")
        self.assertEqual(json.loads(store.lookup(self.folder, "baseline").read_text()), document)
        self.assertEqual(store.resolve(self.folder, "baseline"), named.path)
        self.assertEqual(store.resolve(self.folder, "old.json"), Path("old.json"))
        self.assertEqual([run.name for run in store.listing(self.folder)], [first.name, second.name, "baseline"])
        self.assertIn("baseline", store.listing_text(store.listing(self.folder)))

    def test_names_and_places_that_are_refused(self) -> None:
        store.save(self.folder, fixture.document(), "taken")
        (self.folder / "not-results.json").write_text("[1, 2]")
        link = self.folder.parent / "link"
        link.symlink_to(self.folder)
        cases = {
            "a path for a name": lambda: store.save(self.folder, {}, "../escape"),
            "a hidden name": lambda: store.save(self.folder, {}, ".hidden"),
            "a name ending in .json": lambda: store.lookup(self.folder, "run.json"),
            "a name that is taken": lambda: store.save(self.folder, fixture.document(), "taken"),
            "a name not stored": lambda: store.lookup(self.folder, "missing"),
            "a store that is a link": lambda: store.save(link, fixture.document(), "other"),
            "a store that is a file": lambda: store.save(self.folder / "taken.json", fixture.document()),
        }
        for name, attempt in cases.items():
            with self.subTest(name):
                with self.assertRaises(store.StoreError) as raised:
                    attempt()
                self.assertNotIn("\n", str(raised.exception))
        # What is not a results document is not listed.
        self.assertEqual([run.name for run in store.listing(self.folder)], ["taken"])

    def test_figures_over_the_runs_mark_where_one_moved(self) -> None:
        # Two commits on one machine, the second run's chunk zipper slower,
        # and one run from another machine: its own lines.
        runs = [store.save(self.folder, fixture.document(1.0, "a" * 40, "2027-01-01T10:00:00"), "one"),
                store.save(self.folder, fixture.document(1.0, "a" * 40, "2027-01-01T11:00:00"), "two"),
                store.save(self.folder, fixture.document(1.5, "b" * 40, "2027-01-02T10:00:00"), "three"),
                store.save(self.folder, fixture.document(1.0, "b" * 40, "2027-01-02T11:00:00", cpu="Other"), "four")]
        self.assertEqual(store.listing(self.folder), runs)
        page_path = store.write_store_report(runs, self.folder.parent / "over-runs", slower)
        raw = page_path.read_text(encoding="utf-8")
        page = Page(raw)
        for identifier in ("ns-per-edit", "wall-ms", "peak-rss-kib", "instructions"):
            self.assertTrue(page.sections[identifier]["img"], identifier)
        # The chunk zipper's figures moved at run three, each on its own
        # machine's line and compiler, and nothing else anywhere.
        for identifier, moved in (("ns-per-edit", 4), ("wall-ms", 4), ("instructions", 4), ("peak-rss-kib", 0)):
            part = raw.split(f'<section id="{identifier}">')[1].split("</section>")[0]
            lines = [cells for cells in (re.findall(r"<td[^>]*>(.*?)</td>", line)
                                         for line in re.findall(r"<tr>(.*?)</tr>", part)) if cells]
            with self.subTest(identifier):
                self.assertEqual(len(lines), moved)
                for recording, structure, machine, run, *_ in lines:
                    self.assertTrue(structure.startswith("chunk["), structure)
                    self.assertEqual((machine, run), ("AMD EPYC, 15 CPUs", "three"))
        self.assertIn("Other, 15 CPUs", "".join(page.text))

if __name__ == "__main__":
    unittest.main()
