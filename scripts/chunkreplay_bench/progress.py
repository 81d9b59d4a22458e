"""Progress of a long run on standard error: each step as it starts, with the
time since the run began and an estimate of what is left, from the steps
done so far. Silent when standard error is not a terminal, so that logs and
pipes get nothing of it."""

import sys
import time
from typing import Callable, Optional, TextIO


def duration(seconds: float) -> str:
    """12 s, 3 min 05 s, 1 h 02 min."""
    seconds = max(0, int(round(seconds)))
    if seconds < 60:
        return f"{seconds} s"
    if seconds < 3600:
        return f"{seconds // 60} min {seconds % 60:02d} s"
    return f"{seconds // 3600} h {seconds % 3600 // 60:02d} min"


class Progress:
    """`total` steps, each of a weight (1 unless said): the estimate of what
    is left is the time per unit of weight so far times the weight to come."""

    def __init__(self, total: int, stream: Optional[TextIO] = None, clock: Callable[[], float] = time.monotonic,
                 shown: Optional[bool] = None) -> None:
        self.total = max(0, total)
        self.stream = sys.stderr if stream is None else stream
        self.clock = clock
        if shown is None:
            try:
                shown = self.stream.isatty()
            except (AttributeError, ValueError):
                shown = False
        self.shown = shown
        self.start = clock()
        self.done = 0
        self.weight_done = 0.0
        self.weight_total = float(self.total)
        self.current = 0.0

    def step(self, label: str, weight: float = 1.0) -> None:
        """The next step starts: the one before it is done."""
        self.weight_done += self.current
        self.weight_total += weight - 1.0
        self.current = weight
        self.done += 1
        elapsed = self.clock() - self.start
        line = f"[{self.done:>{len(str(self.total))}}/{self.total}] {label}  ({duration(elapsed)}"
        if self.weight_done > 0 and elapsed > 0:
            left = elapsed / self.weight_done * max(0.0, self.weight_total - self.weight_done)
            line += f", about {duration(left)} left"
        self.write(line + ")")

    def finish(self) -> None:
        self.write(f"done in {duration(self.clock() - self.start)}")

    def write(self, line: str) -> None:
        if self.shown:
            # Labels name recordings and structures from outside: one
            # printable line each.
            text = "".join(char if char.isprintable() else f"\\x{ord(char):02x}" for char in line)
            print(text, file=self.stream, flush=True)
