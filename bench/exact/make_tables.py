#!/usr/bin/env python3
"""Writes the benchmark's tables (seeded), one a line: "R C count ...", of growing size.

Each table is a multinomial sample of N cases over R x C cells whose probabilities are the product of
uneven margins with a mild association added, so the tables are neither independent nor extreme.
"""
import random
import sys

SIZES = [(2, 3, 20), (3, 3, 30), (3, 4, 40), (3, 5, 60), (4, 4, 60), (2, 6, 120), (4, 5, 80),
         (3, 4, 150), (5, 5, 80), (2, 6, 300), (3, 6, 100), (4, 6, 100), (5, 6, 100), (3, 4, 300),
         (6, 6, 100), (4, 8, 120), (5, 8, 150)]


def table(rng, R, C, N):
    rows = [rng.uniform(0.5, 1.5) for _ in range(R)]
    cols = [rng.uniform(0.5, 1.5) for _ in range(C)]
    w = [[rows[i] * cols[j] * (1.0 + 0.4 * ((i + j) % 2)) for j in range(C)] for i in range(R)]
    total = sum(map(sum, w))
    cells = [0] * (R * C)
    flat = [x / total for row in w for x in row]
    for _ in range(N):
        u, k = rng.random(), 0
        while k < len(flat) - 1 and u > flat[k]:
            u -= flat[k]
            k += 1
        cells[k] += 1
    return cells


def main():
    rng = random.Random(2027)
    out = sys.stdout
    for R, C, N in SIZES:
        out.write(f"{R} {C} " + " ".join(map(str, table(rng, R, C, N))) + "\n")


if __name__ == "__main__":
    main()
