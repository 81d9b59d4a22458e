"""The statistics of the command, once: quartiles, medians, the U test and
Holm's adjustment."""

import math
import statistics
from typing import Optional


def quartiles(values: list) -> tuple:
    """Lower quartile, median, upper quartile (the 'inclusive' method, so a
    single value is its own band)."""
    if len(values) == 1:
        return values[0], values[0], values[0]
    low, middle, high = statistics.quantiles(values, n=4, method="inclusive")
    return low, middle, high


def ranks(values: list) -> list:
    """Rank of each value from 1, ties sharing the mean of their ranks."""
    order = sorted(range(len(values)), key=lambda index: values[index])
    result = [0.0] * len(values)
    start = 0
    while start < len(order):
        end = start
        while end + 1 < len(order) and values[order[end + 1]] == values[order[start]]:
            end += 1
        for position in range(start, end + 1):
            result[order[position]] = (start + end) / 2 + 1
        start = end + 1
    return result


def exact_u_counts(m: int, n: int) -> list:
    """How many orderings of m and n samples give each U from 0 to m*n."""
    # counts[i][j][u], built up one sample at a time: the largest value
    # belongs to the first sample (adding j to U) or to the second.
    previous = [[1] + [0] * (m * n) for _ in range(n + 1)]   # i = 0: U is 0
    for i in range(1, m + 1):
        current = [[1] + [0] * (m * n)]                       # j = 0: U is 0
        for j in range(1, n + 1):
            row = [0] * (m * n + 1)
            for u in range(i * j + 1):
                row[u] = (previous[j][u - j] if u >= j else 0) + current[j - 1][u]
            current.append(row)
        previous = current
    return previous[n]


def mann_whitney(old: list, new: list) -> Optional[float]:
    """Two-sided p-value of the Mann-Whitney U test that the two samples come
    from one distribution; None when a side is empty. Exact for small samples
    without ties, else the normal approximation with tie and continuity
    corrections."""
    m, n = len(old), len(new)
    if m == 0 or n == 0:
        return None
    ranked = ranks(list(old) + list(new))
    u = sum(ranked[:m]) - m * (m + 1) / 2
    low = min(u, m * n - u)
    total = m + n
    ties = {}
    for value in list(old) + list(new):
        ties[value] = ties.get(value, 0) + 1
    if m <= EXACT_UP_TO and n <= EXACT_UP_TO and all(count == 1 for count in ties.values()):
        counts = exact_u_counts(m, n)
        return min(1.0, 2 * sum(counts[:int(low) + 1]) / math.comb(total, m))
    tie_term = sum(count ** 3 - count for count in ties.values()) / (total * (total - 1))
    variance = m * n / 12 * ((total + 1) - tie_term)
    if variance <= 0:
        return 1.0
    z = max(0.0, abs(u - m * n / 2) - 0.5) / math.sqrt(variance)
    return min(1.0, math.erfc(z / math.sqrt(2)))


def least_p(m: int, n: int) -> float:
    """The smallest two-sided p the test can give with m and n samples."""
    return 1.0 if m == 0 or n == 0 else min(1.0, 2 / math.comb(m + n, m))


def holm(ps: list) -> list:
    """Holm's step-down adjustment of p-values: a comparison of fifty figures
    at 0.05 each calls two or three of them moved in an unchanged rerun, and
    the adjusted p holds the chance of any false move across all of them to
    0.05."""
    order = sorted(range(len(ps)), key=lambda index: ps[index])
    adjusted = [1.0] * len(ps)
    running = 0.0
    for rank, index in enumerate(order):
        running = max(running, min(1.0, (len(ps) - rank) * ps[index]))
        adjusted[index] = running
    return adjusted


def by_process(series: list, counts: list) -> list:
    """The median of each process's part of a series kept in round order
    (Row.process_rounds); the series itself when it came from one process."""
    if len(counts) < 2 or sum(counts) != len(series):
        return list(series)
    medians, start = [], 0
    for count in counts:
        medians.append(statistics.median(series[start:start + count]))
        start += count
    return medians


# Exact p-values up to this many samples on each side (and no ties).
EXACT_UP_TO = 20
