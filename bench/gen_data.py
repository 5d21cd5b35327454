#!/usr/bin/env python3
"""Write the benchmark survey file: a seeded CSV of N rows with 9 columns.

    gen_data.py ROWS OUT.csv [--seed S] [--jobs J]

Columns: id, region 1-12, sex 1-2, age_group 1-8, income_band 1-20, answer 1-5,
city (300 names "City 001".."City 300"), weight 0.20-3.00 (two decimals), wave 1-4.
The file is the same for a given ROWS and seed whatever the number of jobs: rows are
made in blocks of 1,000,000, each from its own child of the seed.
Needs numpy (Debian python3-numpy, which python3-pandas brings along).
"""
import argparse
import multiprocessing
import os
import sys

import numpy as np

BLOCK = 1_000_000
HEADER = "id,region,sex,age_group,income_band,answer,city,weight,wave\n"


def _probs(rng, n, spread):
    p = 1.0 + spread * rng.random(n)
    return p / p.sum()


def make_block(args):
    seed, index, start, count = args
    # Shape of the distributions: fixed by the seed alone, the same in every block.
    shape = np.random.default_rng([seed, 0])
    p_region = _probs(shape, 12, 1.0)
    p_age = _probs(shape, 8, 1.5)
    p_income = _probs(shape, 20, 2.0)
    p_city = _probs(shape, 300, 4.0)
    # answer depends a little on region and on sex, so the chi-square tests have something to find
    p_answer = np.array([_probs(shape, 5, 0.3) for _ in range(12 * 2)])

    rng = np.random.default_rng([seed, 1, index])
    region = rng.choice(12, size=count, p=p_region)
    sex = rng.integers(0, 2, size=count)
    age = rng.choice(8, size=count, p=p_age)
    income = rng.choice(20, size=count, p=p_income)
    cum = np.cumsum(p_answer, axis=1)
    u = rng.random(count)
    answer = (u[:, None] > cum[region * 2 + sex]).sum(axis=1)
    answer = np.minimum(answer, 4)
    city = rng.choice(300, size=count, p=p_city)
    weight = rng.integers(20, 301, size=count)
    wave = rng.integers(0, 4, size=count)

    ids = range(start + 1, start + count + 1)
    lines = [
        f"{i},{r + 1},{s + 1},{a + 1},{b + 1},{q + 1},City {c + 1:03d},{w // 100}.{w % 100:02d},{v + 1}\n"
        for i, r, s, a, b, q, c, w, v in zip(
            ids,
            region.tolist(),
            sex.tolist(),
            age.tolist(),
            income.tolist(),
            answer.tolist(),
            city.tolist(),
            weight.tolist(),
            wave.tolist(),
        )
    ]
    return "".join(lines).encode("ascii")


def write_rows(rows, out, seed, jobs, header, block_maker):
    """Writes header and the rows of block_maker((seed, index, start, count)) to out, block by block."""
    tasks = []
    start = 0
    index = 0
    while start < rows:
        count = min(BLOCK, rows - start)
        tasks.append((seed, index, start, count))
        start += count
        index += 1
    tmp = out + ".part"
    with open(tmp, "wb") as f:
        f.write(header.encode("ascii"))
        if jobs > 1 and len(tasks) > 1:
            with multiprocessing.Pool(jobs) as pool:
                for block in pool.imap(block_maker, tasks):
                    f.write(block)
        else:
            for t in tasks:
                f.write(block_maker(t))
    os.replace(tmp, out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("rows", type=int)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=20240611)
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    a = ap.parse_args()
    if a.rows < 0:
        sys.exit("gen_data.py: ROWS must be 0 or more")
    write_rows(a.rows, a.out, a.seed, a.jobs, HEADER, make_block)


if __name__ == "__main__":
    main()
