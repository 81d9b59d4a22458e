"""--commits and --bisect on a repository the test makes: a tiny CMake
project whose replay-paper is a loop, one commit of which makes the loop
three times longer. Instructions are deterministic, so the bisect must name
that commit."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

PROJECT = Path(__file__).resolve().parents[3]
COMMAND = [sys.executable, "-m", "chunkreplay_bench"]
ENVIRONMENT = dict(os.environ, PYTHONPATH=str(PROJECT / "scripts"), PYTHONDONTWRITEBYTECODE="1")

CMAKE = """cmake_minimum_required(VERSION 3.20)
project(tiny CXX)
set(REPLAY_TRACE_DIR "" CACHE PATH "Folder of paper.json")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
if(EXISTS "${REPLAY_TRACE_DIR}/paper.json")
  add_executable(replay-paper paper.cpp)
endif()
"""
PROGRAM = """#include "rounds.hpp"
int main() {
  volatile long sum = 0;
  for (long round = 0; round < rounds; ++round) sum = sum + round;
  return 0;
}
"""
PAPER = {"startContent": "", "endContent": "ab", "txns": [{"patches": [[0, 0, "ab"]]}]}


def git(folder: Path, *arguments: str) -> str:
    return subprocess.run(["git", "-C", str(folder), *arguments], check=True, capture_output=True,
                          text=True).stdout.strip()


def commit(folder: Path, hour: int, message: str, **files: str) -> str:
    """A commit of `files` (their names with '.' written '_') at the hour
    given, so that the commits' dates order them."""
    for name, text in files.items():
        (folder / name.replace("_", ".")).write_text(text)
    git(folder, "add", "-A")
    date = f"2026-01-01T{hour:02d}:00:00+00:00"
    subprocess.run(["git", "-C", str(folder), "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m",
                    message], check=True, env=dict(os.environ, GIT_AUTHOR_DATE=date, GIT_COMMITTER_DATE=date))
    return git(folder, "rev-parse", "HEAD")


@unittest.skipUnless(shutil.which("valgrind") and shutil.which("ninja") and shutil.which("git"),
                     "needs valgrind, ninja and git")
class CommitsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.scratch = tempfile.TemporaryDirectory(prefix="bench-commits-test-")
        root = Path(cls.scratch.name)
        cls.repository = root / "repository"
        cls.repository.mkdir()
        git(cls.repository, "init", "-q")
        cls.commits = [commit(cls.repository, 0, "a loop", CMakeLists_txt=CMAKE, paper_cpp=PROGRAM,
                              rounds_hpp="constexpr long rounds = 200000;\n")]
        cls.commits.append(commit(cls.repository, 1, "a comment", paper_cpp="// The loop.\n" + PROGRAM))
        cls.commits.append(commit(cls.repository, 2, "the loop three times longer",
                                  rounds_hpp="constexpr long rounds = 600000;\n"))
        cls.commits.append(commit(cls.repository, 3, "another comment", paper_cpp="// The loop, again.\n" + PROGRAM))
        cls.commits.append(commit(cls.repository, 4, "a last comment", paper_cpp="// The end.\n" + PROGRAM))
        cls.recording = root / "paper.json"
        cls.recording.write_text(json.dumps(PAPER))
        cls.build = root / "build"
        cls.store = root / "store"

    @classmethod
    def tearDownClass(cls) -> None:
        cls.scratch.cleanup()

    def bench(self, *arguments: str) -> subprocess.CompletedProcess:
        return subprocess.run(COMMAND + ["--build-dir", str(self.build), "--store", str(self.store), "--repository",
                                         str(self.repository), "--runs", "4", *arguments, str(self.recording)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600,
                              env=ENVIRONMENT, cwd=self.repository.parent)

    def test_the_bisect_names_the_commit_that_made_the_loop_longer(self) -> None:
        run = self.bench("--bisect", f"{self.commits[0][:10]}..{self.commits[-1][:10]}", "--figure",
                         "replay-paper:instructions")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(f"first moved at {self.commits[2]} the loop three times longer", run.stdout)
        # No worktree is left behind, in the repository or in the build folder.
        self.assertEqual(len(git(self.repository, "worktree", "list").splitlines()), 1)
        self.assertEqual(sorted(path.name for path in (self.build / "bench-commits").iterdir()
                                if path.is_dir()), ["traces"])

    def test_a_range_keeps_a_run_per_commit_and_the_store_report_marks_the_move(self) -> None:
        run = self.bench("--commits", f"{self.commits[1]}..{self.commits[3]}", "--save", "range")
        self.assertEqual(run.returncode, 0, run.stderr)
        kept = {path.stem for path in self.store.glob("range-*.json")}
        self.assertEqual(kept, {f"range-{commit[:12]}" for commit in self.commits[1:4]})
        counts = {}
        for name in kept:
            rows = json.loads((self.store / f"{name}.json").read_text())["rows"]
            counts[name] = next(row["value"] for row in rows if row["figure"] == "instructions")
        before, longer, after = (counts[f"range-{commit[:12]}"] for commit in self.commits[1:4])
        self.assertGreater(longer, 2 * before)
        self.assertAlmostEqual(after / longer, 1, places=2)
        report = self.store.parent / "over"
        run = subprocess.run(COMMAND + ["--store", str(self.store), "--store-report", str(report)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300,
                             env=ENVIRONMENT)
        self.assertEqual(run.returncode, 0, run.stderr)
        page = (report / "index.html").read_text()
        instructions = page.split('<section id="instructions">')[1].split("</section>")[0]
        self.assertIn(f"range-{self.commits[2][:12]}", instructions)
        self.assertNotIn(f"<td>range-{self.commits[3][:12]}</td>", instructions)

    def test_revisions_that_are_not_plain_are_refused_in_one_line(self) -> None:
        cases = {
            "an option": "--output=/tmp/x..HEAD",
            "no range": "HEAD",
            "three dots": f"{self.commits[0]}...HEAD",
            "no such commit": "nosuchbranch..HEAD",
            "backwards": f"HEAD..{self.commits[0]}",
            "a path": "HEAD..:/etc/passwd",
        }
        for name, written in cases.items():
            with self.subTest(name):
                run = self.bench(f"--commits={written}")
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertEqual(len(run.stderr.strip().splitlines()), 1, run.stderr)
                self.assertTrue(run.stderr.startswith("bench: --commits: "), run.stderr)


if __name__ == "__main__":
    unittest.main()
