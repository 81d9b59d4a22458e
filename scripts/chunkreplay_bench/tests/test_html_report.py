"""The run's HTML report: what it holds, what it escapes, and the page as
headless Chromium opens it (no console message, every table and picture
there, every picture loaded, a screenshot kept)."""

import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import report_fixture as fixture
from chunkreplay_bench import html_report, report_pictures

SCRIPTS = Path(__file__).resolve().parents[2]
# Every section a run with --compiler, --allocator, --history and --compare
# shows, each with at least one table and one picture.
DRAWN = ("in-process", "whole-process", "peak-rss", "instructions", "ratios", "distributions", "history",
         "compilers", "allocators", "comparison")
TABLES_ONLY = ("recordings", "machine")


class Page(html.parser.HTMLParser):
    """The tables, pictures, scripts and text of each section of a page."""

    def __init__(self, text: str) -> None:
        super().__init__()
        self.sections = {}
        self.current = None
        self.scripts = 0
        self.text = []
        self.feed(text)

    def handle_starttag(self, tag: str, attributes: list) -> None:
        attributes = dict(attributes)
        if tag == "section":
            self.current = self.sections.setdefault(attributes.get("id"), {"table": 0, "img": []})
        elif tag == "table" and self.current is not None:
            self.current["table"] += 1
        elif tag == "img" and self.current is not None:
            self.current["img"].append(attributes.get("src"))
        elif tag == "script":
            self.scripts += 1

    def handle_data(self, data: str) -> None:
        self.text.append(data)


def write(document: dict, folder: Path, **options) -> Page:
    page = html_report.write_report(document, folder, **options)
    return Page(page.read_text(encoding="utf-8"))


class ReportTest(unittest.TestCase):
    def setUp(self) -> None:
        scratch = tempfile.TemporaryDirectory(prefix="html-report-test-")
        self.addCleanup(scratch.cleanup)
        self.folder = Path(scratch.name)

    def test_every_figure_kind_has_its_table_and_picture_and_each_picture_is_a_file(self) -> None:
        page = write(fixture.document(noisy=True), self.folder / "report", comparison=fixture.COMPARISON)
        for identifier in DRAWN + TABLES_ONLY + ("warnings",):
            self.assertIn(identifier, page.sections)
        for identifier in DRAWN:
            self.assertGreater(page.sections[identifier]["table"], 0, identifier)
            self.assertTrue(page.sections[identifier]["img"], identifier)
        for section in page.sections.values():
            for source in section["img"]:
                self.assertEqual((self.folder / "report" / source).read_bytes()[:8], b"\x89PNG\r\n\x1a\n")
        # Written again with fewer figures, the folder holds only the new ones.
        smaller = write({"rows": fixture.document()["rows"][:1]}, self.folder / "report")
        self.assertEqual(sorted(path.name for path in (self.folder / "report").iterdir()),
                         sorted(["index.html"] + [source for section in smaller.sections.values()
                                                  for source in section["img"]]))
        text = "".join(page.text)
        self.assertIn("rope[g++-12] ns_per_edit", text)   # the noisy one
        self.assertIn("undecided: noisy", text)
        self.assertIn("+21.0%", text)

    def test_texts_from_the_results_are_escaped_everywhere(self) -> None:
        page_path = html_report.write_report(fixture.document(), self.folder, comparison=fixture.COMPARISON,
                                             warnings=[fixture.HOSTILE])
        raw = page_path.read_text(encoding="utf-8")
        self.assertNotIn("<script", raw)
        self.assertIn("&lt;script&gt;", raw)
        page = Page(raw)
        self.assertEqual(page.scripts, 0)
        self.assertIn(fixture.HOSTILE, "".join(page.text))

    def test_sections_come_only_with_their_figures(self) -> None:
        document = fixture.document()
        cases = {
            "in process only": (lambda row: row["figure"] == "ns_per_edit" and row["build"] == "pooled" and
                                row["allocator"] == "glibc",
                                {"in-process", "ratios", "distributions", "compilers"}),
            "instructions of the machine's c++": (lambda row: row["figure"] == "instructions" and
                                                  row["compiler"] == "g++-12",
                                                  {"instructions", "ratios", "compilers"}),
        }
        for name, (keep, drawn) in cases.items():
            with self.subTest(name):
                rows = [row for row in document["rows"] if keep(row)]
                page = write(dict(document, rows=rows), self.folder / name)
                self.assertEqual(set(page.sections) - {"recordings", "machine"}, drawn)

    def test_rows_that_are_not_well_formed_are_left_out(self) -> None:
        good = fixture.row("paper", "gap", "ns_per_edit", 2.0, [2.0, 2.1], unit="ns")
        cases = {
            "a value that is text": dict(good, value="NaN"),
            "a value that is not finite": dict(good, value=float("inf")),
            "a name that is not text": dict(good, structure=["gap"]),
            "a row that is not an object": ["paper", "gap"],
        }
        for name, bad in cases.items():
            with self.subTest(name):
                document = {"metadata": {}, "rows": [good, bad]}
                page = write(document, self.folder / name.replace(" ", "-"))
                self.assertEqual(page.sections["in-process"]["table"], 1)
        huge = write({"rows": [dict(good, value=1.7e308)]}, self.folder / "huge")
        self.assertIn("1.700e+308", "".join(huge.text))

    def test_many_recordings_spread_over_pictures_of_a_bounded_height(self) -> None:
        rows = [fixture.timed(f"r{index}", "gap", "ns_per_edit", 3.0, 0.1, index, unit="ns")
                for index in range(report_pictures.MAX_PANELS + 1)]
        page = write({"rows": rows}, self.folder / "many")
        self.assertEqual(len(page.sections["distributions"]["img"]), 2)

    def test_the_command_remakes_a_report_from_a_file_or_refuses_in_one_line(self) -> None:
        results = self.folder / "run.json"
        results.write_text(json.dumps(fixture.document()))
        not_results = self.folder / "other.json"
        not_results.write_text('{"txns": []}')
        nan = self.folder / "nan.json"
        nan.write_text('{"rows": [], "metadata": {"cores": NaN}}')
        link = self.folder / "link"
        link.symlink_to(self.folder)
        cases = {
            "a results file": ([str(results), str(self.folder / "out")], 0),
            "not a results file": ([str(not_results), str(self.folder / "out2")], 1),
            "a constant that is not a number": ([str(nan), str(self.folder / "out3")], 1),
            "a missing file": ([str(self.folder / "missing.json"), str(self.folder / "out4")], 1),
            "a device": (["/dev/zero", str(self.folder / "out5")], 1),
            "a folder that is a link": ([str(results), str(link)], 1),
            "a folder that is a file": ([str(results), str(results)], 1),
        }
        for name, (arguments, status) in cases.items():
            with self.subTest(name):
                run = subprocess.run([sys.executable, "-m", "chunkreplay_bench.html_report", *arguments],
                                     cwd=SCRIPTS, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, timeout=120,
                                     env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
                self.assertEqual(run.returncode, status, run.stderr)
                if status:
                    self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                    self.assertTrue(run.stderr.startswith("html_report: "), run.stderr)
        self.assertTrue((self.folder / "out" / "index.html").is_file())


def chromium() -> str:
    return os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser") or ""


def browse(url: str, *extra: str) -> subprocess.CompletedProcess:
    """Headless Chromium on a page, its console on standard error, with a
    profile of its own and nothing fetched on its own behalf."""
    with tempfile.TemporaryDirectory(prefix="html-report-profile-") as profile:
        flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                 "--enable-logging=stderr", "--v=0", "--virtual-time-budget=5000"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        return subprocess.run([chromium(), *flags, *extra, url], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=180)


def console(run: subprocess.CompletedProcess) -> list:
    """The page's console messages (errors, warnings, a blocked load) as
    Chromium logs them: 'INFO:CONSOLE(line)] "message", source: ...'."""
    return [line for line in run.stderr.splitlines() if ":CONSOLE" in line]


# A page beside the report that loads each of its pictures and writes down
# how wide each came out: 0 for one that did not load.
HARNESS = """<!DOCTYPE html><html><body>{images}<script>
window.addEventListener("load", () => {{
  const out = document.createElement("pre"); out.id = "widths";
  out.textContent = [...document.images].map(image => image.getAttribute("src") + " " + image.naturalWidth).join("\\n");
  document.body.append(out);
}});
</script></body></html>
"""


@unittest.skipUnless(chromium(), "no chromium on PATH nor in CHROMIUM")
class BrowserTest(unittest.TestCase):
    def test_chromium_shows_every_table_and_picture_without_a_console_message(self) -> None:
        with tempfile.TemporaryDirectory(prefix="html-report-browser-") as scratch:
            folder = Path(scratch) / "report"
            page = html_report.write_report(fixture.document(noisy=True), folder, comparison=fixture.COMPARISON,
                                            against="run-1")
            run = browse(page.as_uri(), "--dump-dom")
            self.assertEqual(run.returncode, 0, run.stderr[-2000:])
            self.assertEqual(console(run), [])
            dom = Page(run.stdout)
            self.assertEqual(dom.scripts, 0)
            for identifier in DRAWN:
                self.assertGreater(dom.sections[identifier]["table"], 0, identifier)
                self.assertTrue(dom.sections[identifier]["img"], identifier)
            for identifier in TABLES_ONLY:
                self.assertGreater(dom.sections[identifier]["table"], 0, identifier)
            self.assertIn(fixture.HOSTILE, "".join(dom.text))

            sources = [source for section in dom.sections.values() for source in section["img"]]
            images = "".join(f'<img src="{source}">' for source in sources)
            (folder / "harness.html").write_text(HARNESS.format(images=images))
            loaded = browse((folder / "harness.html").as_uri(), "--dump-dom")
            widths = dict(line.rsplit(" ", 1) for line in
                          loaded.stdout.split('<pre id="widths">')[1].split("</pre>")[0].splitlines())
            self.assertEqual(sorted(widths), sorted(sources))
            self.assertTrue(all(int(width) > 100 for width in widths.values()), widths)
            (folder / "harness.html").unlink()

            screenshot = Path(os.environ.get("REPLAY_REPORT_SCREENSHOT", Path(scratch) / "report.png"))
            shot = browse(page.as_uri(), f"--screenshot={screenshot}", "--window-size=1280,2400")
            self.assertEqual(shot.returncode, 0, shot.stderr[-2000:])
            self.assertEqual(screenshot.read_bytes()[:8], b"\x89PNG\r\n\x1a\n")

    def test_the_console_check_sees_a_blocked_load_and_a_script_error(self) -> None:
        # The check above is only as good as its reading of the log.
        with tempfile.TemporaryDirectory(prefix="html-report-browser-") as scratch:
            page = Path(scratch) / "broken.html"
            page.write_text("<!DOCTYPE html><html><head><meta http-equiv=\"Content-Security-Policy\" "
                            "content=\"default-src 'none'; script-src 'unsafe-inline'\"></head><body>"
                            "<img src=\"elsewhere.png\"><script>console.error('broken')</script></body></html>")
            messages = console(browse(page.as_uri(), "--dump-dom"))
            self.assertEqual(len(messages), 2, messages)


if __name__ == "__main__":
    unittest.main()
