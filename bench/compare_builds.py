#!/usr/bin/env python3
"""Times two korva builds on the same jobs, interleaved, and prints the median of each and their ratio.

    bench/compare_builds.py OLD_KORVA NEW_KORVA DATA_DIR [--jobs J1,J2,...] [--runs N] [--cores LIST]

OLD_KORVA and NEW_KORVA are korva executables (each finds its own libkorva.so beside it). DATA_DIR
holds data.csv (bench/gen_data.py). Each job of bench/jobs/ runs once with each build as a warm-up,
then N times with each, alternating OLD and NEW, so that both medians come from the same stretch of
time on a machine whose speed wanders. The last column says whether the two builds printed the same
text (a change that mends a printed value makes it "no").
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(korva, job, data_dir, cores):
    cmd = [korva, os.path.join(HERE, "jobs", job + ".kor")]
    if cores:
        cmd = ["taskset", "-c", cores] + cmd
    env = dict(os.environ, KORVA_NO_PROGRESS="1")
    start = time.perf_counter()
    out = subprocess.run(cmd, cwd=data_dir, env=env, capture_output=True, text=True, check=False)
    return time.perf_counter() - start, out.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("data_dir")
    ap.add_argument("--jobs", default="J1,J2,J3,J4,J5,J6")
    ap.add_argument("--runs", type=int, default=15)
    ap.add_argument("--cores", default="")
    a = ap.parse_args()
    a.old, a.new = os.path.abspath(a.old), os.path.abspath(a.new)
    print("| job | old median (s) | new median (s) | new / old | same output |")
    print("| --- | --- | --- | --- | --- |")
    for job in a.jobs.split(","):
        _, old_out = run(a.old, job, a.data_dir, a.cores)
        _, new_out = run(a.new, job, a.data_dir, a.cores)
        old_t, new_t = [], []
        for _ in range(a.runs):
            old_t.append(run(a.old, job, a.data_dir, a.cores)[0])
            new_t.append(run(a.new, job, a.data_dir, a.cores)[0])
        mo, mn = statistics.median(old_t), statistics.median(new_t)
        same = "yes" if old_out == new_out else "no"
        print(f"| {job} | {mo:.3f} | {mn:.3f} | {mn / mo:.3f} | {same} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
