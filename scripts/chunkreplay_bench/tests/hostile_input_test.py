"""Inputs that must not change the machine or the figures: compilers that
are not, header paths CMake would split, two runs in one build folder, a
structure dropped or stale, a file that is not a recording, and flags split
at a path's spaces."""

import contextlib
import fcntl
import io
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
from chunkreplay_bench.arguments import parse_arguments  # noqa: E402
from chunkreplay_bench.building import compile_flags  # noqa: E402
from chunkreplay_bench.errors import BenchError  # noqa: E402
from chunkreplay_bench.lock import LOCK_NAME  # noqa: E402
from chunkreplay_bench.probing import as_named  # noqa: E402
from chunkreplay_bench.recordings import Recording  # noqa: E402
from chunkreplay_bench.runner import run_logged  # noqa: E402

BUILD = Path(os.environ.get("REPLAY_BENCH_BUILD_DIR", PROJECT / "build"))
OWN_HEADER = PROJECT / "chunkreplay" / "bench" / "own_structure_test.hpp"
# Each run is kept in a store: the tests' own, not the build folder's.
STORE = tempfile.TemporaryDirectory(prefix="bench-test-store-")
COMMAND = [sys.executable, "-m", "chunkreplay_bench", "--store", STORE.name]
ENVIRONMENT = dict(os.environ, PYTHONPATH=str(PROJECT / "scripts"), PYTHONDONTWRITEBYTECODE="1")
TYPED = {"startContent": "", "endContent": "hi", "txns": [{"patches": [[0, 0, "h"]]}, {"patches": [[1, 0, "i"]]}]}


def bench(*arguments: str, **options) -> subprocess.CompletedProcess:
    return subprocess.run(COMMAND + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=120, env=ENVIRONMENT, **options)


class RefusedTest(unittest.TestCase):
    def test_each_is_refused_with_one_line_before_anything_is_built_or_installed(self) -> None:
        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            folder = Path(scratch)
            fresh = folder / "never-built"
            recording = folder / "typed.json"
            recording.write_text(json.dumps(TYPED))
            bracket = folder / "a[b.hpp"
            bracket.write_text("")
            closing = folder / "a]b.hpp"
            closing.write_text("")
            texts = {"text.json": "hello", "array.json": "[1, 2]", "object.json": '{"edits": []}',
                     "deep.json": "[" * 100_000 + "]" * 100_000}
            for name, text in texts.items():
                (folder / name).write_text(text)
            cases = {
                # apt reads a name it does not know as a pattern: g++-3 would install hundreds of packages.
                "a compiler Debian does not package": (["--compiler", "g++-3"], 2,
                                                       "--compiler g++-3: not on PATH, and no Debian package is "
                                                       "named g++-3; nothing installed"),
                "a clang Debian does not package": (["--compiler", "clang++-3"], 2, "no Debian package is named "
                                                                                    "clang-3"),
                "a command that compiles nothing": (["--compiler", "true"], 2, "--compiler true: not a C++20 compiler"),
                "a command that is no compiler": (["--compiler", "python3"], 2,
                                                  "--compiler python3: not a C++20 compiler"),
                "a '[' in a header's path": (["--structure", f"a={bracket}:A", "--structure", f"b={OWN_HEADER}:B"],
                                             2, "'[', ']'"),
                "a ']' in a header's path": (["--structure", f"a={closing}:A"], 2, "'[', ']'"),
                "a text that is not JSON": ([str(folder / "text.json")], 1, "text.json: not a recording (not JSON"),
                "JSON that is not an object": ([str(folder / "array.json")], 1, 'array.json: not a recording (no list'),
                "an object without txns": ([str(folder / "object.json")], 1, "object.json: not a recording (no list"),
                "nested too deep": ([str(folder / "deep.json")], 1, "deep.json: not a recording (nested deeper"),
            }
            for name, (arguments, status, message) in cases.items():
                run = bench("--build-dir", str(fresh), *arguments, *([] if arguments[0].startswith("/")
                                                                    else [str(recording)]))
                self.assertEqual(run.returncode, status, f"{name}: {run.stderr}")
                lines = run.stderr.strip().splitlines()
                self.assertEqual(len(lines), 1, run.stderr)
                self.assertIn(message, lines[0], name)
                self.assertFalse(fresh.exists(), name)

    def test_a_structure_handed_in_is_always_timed(self) -> None:
        args = parse_arguments(["--structure", f"mine={OWN_HEADER}:own::Echo", "--structures", "chunk,gap",
                                "--build-dir", str(BUILD)])
        self.assertEqual(args.structures, ["chunk", "gap", "mine"])
        args = parse_arguments(["--structure", f"mine={OWN_HEADER}:own::Echo", "--structures", "mine,chunk",
                                "--build-dir", str(BUILD)])
        self.assertEqual(args.structures, ["mine", "chunk"])

    def test_no_build_refuses_a_structure_the_folder_was_built_otherwise(self) -> None:
        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            build = Path(scratch) / "b"
            build.mkdir()
            (build / "CMakeCache.txt").write_text(f"REPLAY_BENCH_STRUCTURES:STRING=mine={Path(scratch)}/old.hpp:A\n")
            recording = Path(scratch) / "typed.json"
            recording.write_text(json.dumps(TYPED))
            run = bench("--no-build", "--in-process-only", "--build-dir", str(build), "--structure",
                        f"mine={OWN_HEADER}:own::Echo", str(recording))
            self.assertEqual(run.returncode, 1, run.stderr)
            self.assertEqual(run.stderr.strip().splitlines(), [
                f"bench: --structure mine: b was not built with mine={OWN_HEADER}:own::Echo; run without --no-build"])


class MessagesTest(unittest.TestCase):
    def test_a_failed_build_shows_its_first_error(self) -> None:
        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            log = Path(scratch) / "build.log"
            log.write_text("an earlier step: error: not this one\n")
            script = "echo '[1/9] Building'; echo 'mine.hpp:3:7: error: no member named size'; " \
                     "for i in 1 2 3 4 5 6; do echo \"note $i\"; done; exit 1"
            said = io.StringIO()
            with contextlib.redirect_stderr(said), self.assertRaises(BenchError) as caught:
                run_logged(["sh", "-c", script], log, "building in b")
            lines = said.getvalue().splitlines()
            self.assertEqual(lines[0], "  first error: mine.hpp:3:7: error: no member named size")
            self.assertEqual(lines[-1], "  note 6")
            self.assertIn("building in b failed (status 1)", str(caught.exception))

    def test_messages_about_a_users_recording_name_the_users_file(self) -> None:
        user = Recording("x", Path("/build/bench-recordings/x.json"), True, origin=Path("/home/me/x y.json"))
        self.assertEqual(as_named("replay-bench: /build/bench-recordings/x.json: line 3: not a patch", user),
                         "replay-bench: /home/me/x y.json: line 3: not a patch")
        paper = Recording("paper", Path("/traces/paper.json"), False)
        self.assertEqual(as_named("/traces/paper.json: bad", paper), "/traces/paper.json: bad")

    def test_flags_are_split_as_a_shell_splits_them(self) -> None:
        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            found = []
            for name in ("first build", "second build"):
                build = Path(scratch) / "a checkout" / name
                build.mkdir(parents=True)
                source = Path(scratch) / "a checkout" / "chunkreplay" / "replay" / "main.cpp"
                command = (f"/usr/bin/c++ '-I{build.parent}' -isystem '{build}/deps' -O3 '-DNAME=\"a b\"' -Wall "
                           f"-std=c++20 -o chunkreplay/replay/main.cpp.o -c '{source}'")
                (build / "compile_commands.json").write_text(json.dumps([{"directory": str(build), "file": str(source),
                                                                          "command": command}]))
                found.append(compile_flags(build))
            self.assertEqual(found[0], found[1])
            self.assertEqual(found[0], "-O3 '-DNAME=\"a b\"' -std=c++20")


@unittest.skipUnless((BUILD / "bin" / "replay-bench").exists(), f"no replay-bench in {BUILD}")
class LockTest(unittest.TestCase):
    def test_a_second_run_in_one_build_folder_waits_with_one_line(self) -> None:
        with tempfile.TemporaryDirectory(prefix="bench-test-") as scratch:
            recording = Path(scratch) / "typed.json"
            recording.write_text(json.dumps(TYPED))
            with open(BUILD / LOCK_NAME, "a+") as held:
                fcntl.flock(held, fcntl.LOCK_EX)
                second = subprocess.Popen(COMMAND + ["--no-build", "--in-process-only", "--min-time", "0",
                                                     "--processes", "1", "--structures", "chunk,gap", "--build-dir",
                                                     str(BUILD), str(recording)],
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENVIRONMENT)
                try:
                    first = second.stderr.readline()
                    self.assertIn("waiting for the other benchmark run in", first)
                    self.assertIsNone(second.poll())
                finally:
                    fcntl.flock(held, fcntl.LOCK_UN)
                out, err = second.communicate(timeout=120)
            self.assertEqual(second.returncode, 0, err)
            self.assertIn("In process", out)


if __name__ == "__main__":
    unittest.main()
