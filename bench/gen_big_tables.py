#!/usr/bin/python3
"""Write the file of the big-table jobs: a seeded CSV of N rows with six integer columns.

    gen_big_tables.py ROWS OUT.csv [--seed S]

Columns: a and b 1-1000 (a 1000 x 1000 table), c 1-10000 and d 1-100 (10000 x 100), x and y 1-2 (the
2 x 2 table the others are compared with). Uniform, independent. Needs numpy (python3-numpy).
"""
import argparse

import numpy as np

BLOCK = 1_000_000


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("rows", type=int)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=26)
    a = ap.parse_args()
    rng = np.random.default_rng(a.seed)
    with open(a.out, "w", encoding="ascii") as f:
        f.write("a,b,c,d,x,y\n")
        for start in range(0, a.rows, BLOCK):
            n = min(BLOCK, a.rows - start)
            cols = [rng.integers(1, k + 1, n) for k in (1000, 1000, 10000, 100, 2, 2)]
            block = np.column_stack(cols)
            np.savetxt(f, block, fmt="%d", delimiter=",")


if __name__ == "__main__":
    main()
