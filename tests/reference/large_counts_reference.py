#!/usr/bin/python3
"""Reference value of the weighted table of tests/unit/host/scale/large_counts_test.cpp.

The test makes a seeded file of a million rows (region, answer, a weight with three decimals) with the
generator below; this script makes the same rows, forms the weighted region x answer table in double
precision and prints the Pearson chi-square computed by scipy.stats.chi2_contingency (correction=False;
Debian's python3-scipy, tested with scipy 1.10.1). Run with /usr/bin/python3; the printed line is the
test's kWeightedPearson.
"""
import numpy as np
from scipy.stats import chi2_contingency

MASK = (1 << 64) - 1
ROWS = 1_000_000
SEED = 20270101


def splitmix64(state):
    state = (state + 0x9E3779B97F4A7C15) & MASK
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return state, z ^ (z >> 31)


def rows():
    """(region, answer, weight in thousandths) of every row, as the test writes them."""
    state = SEED
    for _ in range(ROWS):
        state, r = splitmix64(state)
        region = 1 + r % 6
        shift = region if (r >> 40) % 4 == 0 else 0
        answer = 1 + ((r >> 16) % 5 + shift) % 5
        milli = 200 + (r >> 24) % 3000
        yield region, answer, milli


def main():
    table = np.zeros((6, 5))
    for region, answer, milli in rows():
        table[region - 1, answer - 1] += milli / 1000.0
    chi2, _, _, _ = chi2_contingency(table, correction=False)
    print(f"constexpr double kWeightedPearson = {chi2!r};")


if __name__ == "__main__":
    main()
