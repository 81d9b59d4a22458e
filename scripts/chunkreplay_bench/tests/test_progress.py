"""The progress lines: elapsed time and what is left, only on a terminal."""

import io
import unittest

import report_fixture  # noqa: F401  (the package on the path)
from chunkreplay_bench import progress


class Terminal(io.StringIO):
    def isatty(self) -> bool:
        return True


class Clock:
    def __init__(self) -> None:
        self.now = 100.0

    def __call__(self) -> float:
        return self.now


class ProgressTest(unittest.TestCase):
    def test_each_step_gives_its_elapsed_time_and_what_is_left(self) -> None:
        stream, clock = Terminal(), Clock()
        bar = progress.Progress(4, stream, clock)
        # The second step of weight 3: the estimate counts by weight.
        for label, weight, seconds in (("reading paper", 1, 10), ("in process: paper", 3, 90), ("history", 1, 95),
                                       ("last\x1b[2J", 1, 3600)):
            bar.step(label, weight)
            clock.now += seconds
        bar.finish()
        self.assertEqual(stream.getvalue().splitlines(), [
            "[1/4] reading paper  (0 s)",
            "[2/4] in process: paper  (10 s, about 50 s left)",
            "[3/4] history  (1 min 40 s, about 50 s left)",
            "[4/4] last\\x1b[2J  (3 min 15 s, about 39 s left)",
            "done in 1 h 03 min",
        ])

    def test_silent_when_standard_error_is_not_a_terminal(self) -> None:
        for stream in (io.StringIO(), Terminal()):
            with self.subTest(terminal=stream.isatty()):
                bar = progress.Progress(2, stream, Clock(), shown=None if stream.isatty() is False else False)
                bar.step("one")
                bar.finish()
                self.assertEqual(stream.getvalue(), "")

    def test_durations(self) -> None:
        for seconds, text in ((0.4, "0 s"), (59.4, "59 s"), (61, "1 min 01 s"), (3599, "59 min 59 s"),
                              (7260, "2 h 01 min")):
            self.assertEqual(progress.duration(seconds), text)


if __name__ == "__main__":
    unittest.main()
