"""Whether one figure moved between two runs: by the U test on its samples
(or its ratios to its floor, round by round) and its kind's least change."""

import math
from dataclasses import dataclass
from typing import Optional

from .rows import FLOORS, Row
from .stats import by_process, least_p, mann_whitney, median, quartiles, ratios


# A figure moved when the Mann-Whitney U test over the two runs' samples
# gives p below this, after Holm's adjustment over every figure the
# comparison tests, and the median changed by at least the share below.
ALPHA = 0.05
MIN_CHANGE = {"ns_per_edit": 0.05, "wall_ms": 0.05, "peak_rss_kib": 0.02, "instructions": 0.01}


@dataclass
class Verdict:
    change: float             # what the verdict is made on: floor_change for a time, else median_change
    p: Optional[float]        # None: too few samples for the test
    moved: bool               # judged alone, by p itself
    big: bool = False         # the change reaches its figure kind's least share
    median_change: float = 0.0             # new median over old, minus 1
    floor_change: Optional[float] = None   # of the median ratio to the floor, for a time judged by it
    spread: float = 0.0       # the tested series' interquartile range over its median, the wider run's
    least: float = 0.05       # the least change of the figure's kind

    @property
    def noisy(self) -> bool:
        """The series spread more than the least change they are judged by:
        not moving then says nothing."""
        return not self.moved and self.spread > self.least


def relative_spread(series: list) -> float:
    """The interquartile range over the median; 0 for fewer than 2 values."""
    if len(series) < 2:
        return 0.0
    low, middle, high = quartiles(series)
    return (high - low) / middle if middle > 0 else math.inf


def verdict(old: Row, new: Row, old_floor: Optional[list] = None, new_floor: Optional[list] = None,
            others: tuple = ()) -> Verdict:
    """Whether a figure moved: the test says the samples differ and the
    median changed by at least its kind's share. With too few samples for
    the test to reach ALPHA (one instruction count), every new sample must
    lie beyond every old one.

    A time is judged against its floor when both runs have one
    (floor_series): the machine's speed changes between runs, often by more
    than any share here, and falls on a figure and its floor alike. The
    floor is bound by the processor; a structure that waits on memory (a
    rope, a cord) moves against it when the host's other tenants load memory
    and not the processor. So a time that moved against its floor must also
    have moved the same way, by as much and as surely, against every other
    structure of the same rounds (`others`: the old and new series of its
    ratios to each): a change of the code moves it against all of them, a
    change of the machine not against those that wait on the same thing. Its
    p is the largest of these tests' (a move claimed against all of them)."""
    change = median_change = new.value / old.value - 1 if old.value else math.inf
    floor_change = None
    before = old.samples or [old.value]
    after = new.samples or [new.value]
    if old_floor and new_floor:
        before, after = old_floor, new_floor
        old_median, new_median = median(before), median(after)
        change = floor_change = new_median / old_median - 1 if old_median else math.inf
    least = MIN_CHANGE.get(new.figure, 0.05)
    big = abs(change) >= least

    # Rounds of several processes are tested as one median per process, the
    # unit that repeats independently.
    old_tested, new_tested = by_process(before, old.process_rounds), by_process(after, new.process_rounds)
    about = {"median_change": median_change, "floor_change": floor_change, "least": least,
             "spread": max(relative_spread(old_tested), relative_spread(new_tested))}
    if least_p(len(old_tested), len(new_tested)) >= ALPHA:
        apart = min(after) > max(before) or max(after) < min(before)
        return Verdict(change, None, big and apart, big, **about)
    p = mann_whitney(old_tested, new_tested)
    for other_before, other_after in (others if old_floor and new_floor else ()):
        old_median, new_median = median(other_before), median(other_after)
        other_change = new_median / old_median - 1 if old_median else math.inf
        big = big and abs(other_change) >= least and (other_change > 0) == (change > 0)
        other_p = mann_whitney(by_process(other_before, old.process_rounds),
                               by_process(other_after, new.process_rounds))
        p = None if p is None or other_p is None else max(p, other_p)
    return Verdict(change, p, big and p is not None and p < ALPHA, big, **about)


# The floor a structure's time is held against in a comparison: the gap
# buffer, and for the gap buffer itself the careful one.
def floor_of(structure: str) -> Optional[str]:
    return FLOORS[1] if structure == FLOORS[0] else FLOORS[0]


def floor_series(row: Row) -> Optional[list]:
    """A time's ratios to its floor, one per round: in process each round
    replays both, whole process each pass runs both, so the machine's state
    of that moment falls on both. None for other figures, for the start-up
    row and the allocator rows, which have no floor beside them, and where a
    run kept no rounds."""
    if row.figure not in ("ns_per_edit", "wall_ms") or row.history is not None:
        return None
    series = row.round_ratios_careful if floor_of(row.structure) == FLOORS[1] else row.round_ratios
    return list(series) or None


def ratio_series(row: Row, other: Row) -> Optional[list]:
    """row's time over other's in each round or pass they shared, from their
    samples (kept in round order); None unless both kept one per round."""
    if len(row.samples) < 2 or len(row.samples) != len(other.samples) or not all(other.samples):
        return None
    return ratios(row.samples, other.samples)


def other_series(before: Row, row: Row, old_rows: dict, new_rows: dict) -> tuple:
    """For a time judged against its floor: the old and new series of its
    ratios to every other structure that both runs timed in the same rounds
    or passes (not itself, not its floor)."""
    result = []
    for structure, new_other in new_rows.items():
        old_other = old_rows.get(structure)
        if structure in (row.structure, floor_of(row.structure)) or old_other is None:
            continue
        series = ratio_series(before, old_other), ratio_series(row, new_other)
        if series[0] and series[1]:
            result.append(series)
    return tuple(result)
