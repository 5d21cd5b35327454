#!/usr/bin/env python3
"""Writes a small, realistic survey as CSV: the example data of korva.

Usage: make_survey.py [OUTPUT.csv]   (default: survey.csv beside this script)

The same seed always gives the same file. Each case is one respondent:
  id         1..n
  region     1-6
  sex        1 male, 2 female
  age_group  1 18-29, 2 30-44, 3 45-59, 4 60-74, 5 75+
  education  1 primary, 2 secondary, 3 tertiary (older people less often tertiary)
  answer     agreement on a 1-5 scale (1 strongly no .. 5 strongly yes); rises with education and
             falls with age; about 3% left blank (missing)
  weight     design weight, 0.3 to 3.0
  wave       1-3, the round of interviews
"""
import os
import sys
from random import Random

SEED = 20240611
CASES = 2400


def pick(rng: Random, weights):
    """Index (from 1) chosen with the given relative weights; uses rng.random() only, so the stream is
    the same in every Python version."""
    r = rng.random() * sum(weights)
    for i, w in enumerate(weights, start=1):
        r -= w
        if r < 0:
            return i
    return len(weights)


def main() -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "survey.csv")
    rng = Random(SEED)
    lines = ["id,region,sex,age_group,education,answer,weight,wave"]
    for case in range(1, CASES + 1):
        region = pick(rng, [22, 18, 20, 16, 15, 9])
        sex = pick(rng, [49, 51])
        age = pick(rng, [20, 26, 25, 19, 10])
        tertiary = max(5, 40 - 7 * age)
        education = pick(rng, [10 + 4 * age, 50, tertiary])
        # Agreement leans up with education and down with age; women agree a little more.
        lean = 0.45 * (education - 2) - 0.25 * (age - 3) + (0.15 if sex == 2 else 0.0)
        centre = 3.0 + lean
        answer_weights = [max(0.2, 1.6 - abs(k - centre)) for k in range(1, 6)]
        answer = "" if rng.random() < 0.03 else str(pick(rng, answer_weights))
        weight = round(0.3 + 2.7 * rng.random() ** 1.8, 3)
        wave = pick(rng, [35, 33, 32])
        lines.append(f"{case},{region},{sex},{age},{education},{answer},{weight},{wave}")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
