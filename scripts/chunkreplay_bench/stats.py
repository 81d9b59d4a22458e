"""The statistics of the command, once: quartiles and medians (numpy), the
Mann-Whitney U test (scipy) and Holm's adjustment (statsmodels). Nothing
else in the package computes one of them."""

import math
from typing import Optional

from scipy.stats import mannwhitneyu
from statsmodels.stats.multitest import multipletests
import numpy

# scipy's exact distribution of U up to this many samples on each side, when
# no two values tie; its normal approximation, with the tie and continuity
# corrections, beyond.
EXACT_UP_TO = 20


def median(values: list) -> float:
    return float(numpy.median(numpy.asarray(values, dtype=float)))


def quartiles(values: list) -> tuple:
    """Lower quartile, median, upper quartile, interpolated between the
    values (so a single value is its own band)."""
    low, middle, high = numpy.quantile(numpy.asarray(values, dtype=float), (0.25, 0.5, 0.75))
    return float(low), float(middle), float(high)


def ratios(mine: list, theirs: list) -> list:
    """mine over theirs, pair by pair (one round or pass each), where theirs
    is above 0."""
    return [a / b for a, b in zip(mine, theirs, strict=True) if b > 0]


def mann_whitney(old: list, new: list) -> Optional[float]:
    """Two-sided p-value of the Mann-Whitney U test that the two samples come
    from one distribution; None when a side is empty."""
    if not old or not new:
        return None
    values = list(old) + list(new)
    if len(set(values)) == 1:
        # No order at all between the two: nothing to tell them apart by.
        return 1.0
    exact = len(old) <= EXACT_UP_TO and len(new) <= EXACT_UP_TO and len(set(values)) == len(values)
    result = mannwhitneyu(old, new, alternative="two-sided", use_continuity=True,
                          method="exact" if exact else "asymptotic")
    return min(1.0, float(result.pvalue))


def least_p(m: int, n: int) -> float:
    """The smallest two-sided p the test can give with m and n samples."""
    return 1.0 if m == 0 or n == 0 else min(1.0, 2 / math.comb(m + n, m))


def holm(ps: list) -> list:
    """Holm's step-down adjustment of p-values: a comparison of fifty figures
    at 0.05 each calls two or three of them moved in an unchanged rerun, and
    the adjusted p holds the chance of any false move across all of them to
    0.05."""
    if not ps:
        return []
    return [float(p) for p in multipletests(ps, method="holm")[1]]


def by_process(series: list, counts: list) -> list:
    """The median of each process's part of a series kept in round order
    (Row.process_rounds); the series itself when it came from one process."""
    if len(counts) < 2 or sum(counts) != len(series):
        return list(series)
    bounds = numpy.cumsum([0] + list(counts))
    return [median(series[start:end]) for start, end in zip(bounds[:-1], bounds[1:])]
