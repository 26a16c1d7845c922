# SPDX-License-Identifier: BSD-2-Clause
"""The timing that the Python benchmarks share."""
import time


def best(f, rounds):
    """The least wall time of rounds calls of f, in seconds."""
    t = 1e30
    for _ in range(rounds):
        s = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - s)
    return t
