#!/usr/bin/env python3
"""Times the survey design's tests: korva against R's survey package, and korva's design run against
its weights-only run.

    bench/survey_bench.py [--rows N] [--r-rows M] [--runs K] [--data-dir DIR] [--no-report]

Writes the file of gen_survey_design.py (N rows, 10,000,000 unless told: 1,000 clusters in 50 strata)
and one of M rows (1,000,000) for R, once, into DATA_DIR (bench/data/survey, git-ignored). Times,
as medians of K runs, on all CPUs and under taskset -c 0,1:
  - korva weights only: WEIGHT weight, PRINT RSCH, TABULATE region * answer;
  - korva design: the same after DESIGN STRATA stratum CLUSTER psu;
  - on the M-row file, korva design and R (Rscript: read.csv, then svydesign(ids = ~psu,
    strata = ~stratum, weights = ~weight) and svychisq(~region + answer, statistic = "F"), the
    design and test timed apart from reading the file; R runs once per setting, it takes long).
Checks that korva's F and its degrees of freedom agree with R's to 1e-6, and reports the section
"Survey design" of bench/results.md (replacing an earlier one) unless --no-report. Targets: korva at
least 50 times faster than R survey on M rows (R's design and test against korva's whole run), and
the N-row design run within 3 times the weights-only run.
Needs numpy, R with r-cran-survey (Debian: python3-numpy, r-base-core, r-cran-survey).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

R_SCRIPT = r"""
suppressMessages(library(survey))
t0 <- proc.time()[["elapsed"]]
d <- read.csv("%s")
t1 <- proc.time()[["elapsed"]]
des <- svydesign(ids = ~psu, strata = ~stratum, weights = ~weight, data = d)
r <- svychisq(~region + answer, des, statistic = "F")
t2 <- proc.time()[["elapsed"]]
cat(sprintf("read %%.3f test %%.3f F %%.10g ndf %%.10g ddf %%.10g\n", t1 - t0, t2 - t1, r$statistic,
            r$parameter[1], r$parameter[2]))
"""


def korva_script(path, design):
    lines = ["USE '%s'" % path, "WEIGHT weight"]
    if design:
        lines.append("DESIGN STRATA stratum CLUSTER psu")
    lines += ["PRINT RSCH", "FORMAT 10", "TABULATE region * answer"]
    return "\n".join(lines) + "\n"


def timed(cmd, cores, env=None):
    if cores:
        cmd = ["taskset", "-c", cores] + cmd
    start = time.perf_counter()
    out = subprocess.run(cmd, capture_output=True, text=True, check=True, env=env)
    return time.perf_counter() - start, out.stdout


def korva_runs(korva, script_path, runs, cores):
    env = dict(os.environ, KORVA_NO_PROGRESS="1")
    timed([korva, script_path], cores, env)  # warm-up: the file in the page cache
    times = []
    text = ""
    for _ in range(runs):
        t, text = timed([korva, script_path], cores, env)
        times.append(t)
    return statistics.median(times), text


def korva_f(text):
    m = re.search(r"Rao-Scott Pearson F\s+([-0-9.]+)\s+([-0-9.]+)\s+([-0-9.]+)", text)
    if not m:
        sys.exit("survey_bench.py: no Rao-Scott F in korva's output:\n" + text)
    return [float(x) for x in m.groups()]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rows", type=int, default=10_000_000)
    ap.add_argument("--r-rows", type=int, default=1_000_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--data-dir", default=os.path.join(HERE, "data", "survey"))
    ap.add_argument("--korva", default=os.path.join(ROOT, "build", "bin", "korva"))
    ap.add_argument("--no-report", action="store_true")
    a = ap.parse_args()
    os.makedirs(a.data_dir, exist_ok=True)
    files = {}
    for rows in (a.rows, a.r_rows):
        path = os.path.join(a.data_dir, "design_%d.csv" % rows)
        if not os.path.exists(path):
            subprocess.run(["/usr/bin/python3", os.path.join(HERE, "gen_survey_design.py"), str(rows), path],
                           check=True)
        files[rows] = path
    scripts = {}
    for rows, path in files.items():
        for design in (False, True):
            s = os.path.join(a.data_dir, "run_%d_%s.kor" % (rows, "design" if design else "weights"))
            with open(s, "w") as f:
                f.write(korva_script(path, design))
            scripts[(rows, design)] = s
    r_path = os.path.join(a.data_dir, "svychisq.R")
    with open(r_path, "w") as f:
        f.write(R_SCRIPT % files[a.r_rows])

    rows_out = []
    for label, cores in (("all CPUs", ""), ("two CPUs", "0,1")):
        weights_t, _ = korva_runs(a.korva, scripts[(a.rows, False)], a.runs, cores)
        design_t, _ = korva_runs(a.korva, scripts[(a.rows, True)], a.runs, cores)
        small_t, small_text = korva_runs(a.korva, scripts[(a.r_rows, True)], a.runs, cores)
        _, r_text = timed(["Rscript", r_path], cores)
        m = re.search(r"read ([0-9.]+) test ([0-9.]+) F (\S+) ndf (\S+) ddf (\S+)", r_text)
        if not m:
            sys.exit("survey_bench.py: R printed:\n" + r_text)
        r_read, r_test = float(m.group(1)), float(m.group(2))
        r_f = [float(m.group(i)) for i in (3, 4, 5)]
        for k, (x, y) in enumerate(zip(korva_f(small_text), r_f)):
            if abs(x - y) > 1e-6 * abs(y):
                sys.exit("survey_bench.py: korva's F value %d is %r, R's %r" % (k, x, y))
        rows_out.append((label, weights_t, design_t, small_t, r_read, r_test))
        print("%s: %d rows weights only %.3f s, design %.3f s (%.2fx); %d rows korva %.3f s, R read %.2f s + "
              "design and test %.2f s (%.0fx)" % (label, a.rows, weights_t, design_t, design_t / weights_t,
                                                  a.r_rows, small_t, r_read, r_test, r_test / small_t))
    if a.no_report:
        return
    section = ["## Survey design (bench/survey_bench.py)", "",
               "`bench/survey_bench.py --rows %d --r-rows %d --runs %d`: region (12) x answer (5) with the "
               "Rao-Scott tests (PRINT RSCH), weights %s, %d clusters in 50 strata; medians of %d korva runs "
               "(whole runs, the file read included), R once per setting." % (
                   a.rows, a.r_rows, a.runs, "0.20-3.00", 1000, a.runs), "",
               "| CPUs | %d rows weights only (s) | %d rows design (s) | design / weights | %d rows korva design (s) "
               "| R read.csv (s) | R svydesign + svychisq (s) | R test / korva |" % (a.rows, a.rows, a.r_rows),
               "| --- | --- | --- | --- | --- | --- | --- | --- |"]
    for label, weights_t, design_t, small_t, r_read, r_test in rows_out:
        section.append("| %s | %.3f | %.3f | %.2f | %.3f | %.2f | %.2f | %.0f |" % (
            label, weights_t, design_t, design_t / weights_t, small_t, r_read, r_test, r_test / small_t))
    section.append("")
    results = os.path.join(HERE, "results.md")
    with open(results) as f:
        text = f.read()
    start = text.find("## Survey design (bench/survey_bench.py)")
    if start >= 0:
        end = text.find("\n## ", start + 1)
        text = text[:start] + ("\n".join(section) + "\n" if end < 0 else "\n".join(section) + text[end:])
    else:
        text = text.rstrip("\n") + "\n\n" + "\n".join(section)
    with open(results, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
