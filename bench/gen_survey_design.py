#!/usr/bin/env python3
"""Write the benchmark file of a survey design: a seeded CSV of N rows.

    gen_survey_design.py ROWS OUT.csv [--seed S] [--jobs J]

Columns: id, stratum 1-50, psu 1-1000 (20 clusters in each stratum, numbered across the whole file),
region 1-12, answer 1-5, weight 0.20-3.00 (two decimals). The clusters differ in their answers (a
cluster effect), so the design effects are well above 1. The file is the same for a given ROWS and seed
whatever the number of jobs: rows are made in blocks of 1,000,000, each from its own child of the seed.
Needs numpy (Debian python3-numpy).
"""
import argparse
import os
import sys

import numpy as np

import gen_data
STRATA = 50
PER_STRATUM = 20
HEADER = "id,stratum,psu,region,answer,weight\n"


def make_block(args):
    seed, index, start, count = args
    shape = np.random.default_rng([seed, 0])
    psu_effect = shape.normal(0.0, 0.35, STRATA * PER_STRATUM)
    region_effect = shape.normal(0.0, 0.15, 12)
    rng = np.random.default_rng([seed, 1, index])
    psu = rng.integers(0, STRATA * PER_STRATUM, size=count)
    stratum = psu // PER_STRATUM
    region = rng.integers(0, 12, size=count)
    latent = psu_effect[psu] + region_effect[region] + rng.normal(0.0, 1.0, count)
    answer = np.clip(np.floor(latent + 2.5), 0, 4).astype(np.int64)
    weight = np.clip(np.round(np.exp(rng.normal(0.0, 0.5, count)) * 100), 20, 300).astype(np.int64)
    lines = [
        f"{i},{s + 1},{p + 1},{r + 1},{a + 1},{w // 100}.{w % 100:02d}\n"
        for i, s, p, r, a, w in zip(
            range(start + 1, start + count + 1),
            stratum.tolist(),
            psu.tolist(),
            region.tolist(),
            answer.tolist(),
            weight.tolist(),
        )
    ]
    return "".join(lines).encode("ascii")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("rows", type=int)
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=20270101)
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    a = ap.parse_args()
    if a.rows < 0:
        sys.exit("gen_survey_design.py: ROWS must be 0 or more")
    gen_data.write_rows(a.rows, a.out, a.seed, a.jobs, HEADER, make_block)


if __name__ == "__main__":
    main()
