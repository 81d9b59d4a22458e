"""Progress of a long run on standard error: each step as it starts, with the
time since the run began and an estimate of what is left, from the steps
done so far. The steps are silent when standard error is not a terminal, so
that logs and pipes get nothing of them; a note (a wait, a skip) is always
said. And when and in which state the run began."""

import os
import sys
import threading
import time
from dataclasses import dataclass, field
from typing import Callable, Optional, TextIO


def duration(seconds: float) -> str:
    """12 s, 3 min 05 s, 1 h 02 min."""
    seconds = max(0, int(round(seconds)))
    if seconds < 60:
        return f"{seconds} s"
    if seconds < 3600:
        return f"{seconds // 60} min {seconds % 60:02d} s"
    return f"{seconds // 3600} h {seconds % 3600 // 60:02d} min"


def one_line(text: str) -> str:
    # Labels name recordings and structures from outside: one printable line.
    return "".join(char if char.isprintable() else f"\\x{ord(char):02x}" for char in text)


class Progress:
    """`total` steps, more as each stage plans its own, each of a weight (1
    unless said): the estimate of what is left is the time per unit of
    weight so far times the weight to come. Stages may step from threads."""

    def __init__(self, total: int = 0, stream: Optional[TextIO] = None, clock: Callable[[], float] = time.monotonic,
                 shown: Optional[bool] = None) -> None:
        self.total = max(0, total)
        self.stream = stream
        self.clock = clock
        self.shown = shown
        self.start = clock()
        self.done = 0
        self.weight_done = 0.0
        self.weight_total = float(self.total)
        self.current = 0.0
        self.lock = threading.Lock()

    def plan(self, steps: int, weight: float = 1.0) -> None:
        with self.lock:
            self.total += steps
            self.weight_total += steps * weight

    def step(self, label: str, weight: float = 1.0) -> None:
        """The next step starts: the one before it is done."""
        with self.lock:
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

    def out(self) -> TextIO:
        return sys.stderr if self.stream is None else self.stream

    def write(self, line: str) -> None:
        shown = self.shown
        if shown is None:
            try:
                shown = self.out().isatty()
            except (AttributeError, ValueError):
                shown = False
        if shown:
            print(one_line(line), file=self.out(), flush=True)

    @staticmethod
    def note(what: str) -> None:
        print(what, file=sys.stderr, flush=True)


@dataclass
class Start:
    """When and in which state the run began."""
    monotonic: float = field(default_factory=time.monotonic)
    load: tuple = field(default_factory=os.getloadavg)
