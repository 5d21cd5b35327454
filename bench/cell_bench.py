#!/usr/bin/python3
"""Counting by cell against counting case by case, side by side with R data.table.

    cell_bench.py [--data DIR] [--big DIR] [--runs K] [--quick-runs Q] [--cores LIST] [--jobs J1,..]
                  [--korva PATH] [--report]

Times korva with KORVA_COUNT_BY_CELL=0 (every case through the module) and =1 (the host counts the cells
on every CPU and the module gets one case per cell), alternating the two run by run, on the jobs J1..J6
(the survey file of gen_data.py, data.csv in --data, default bench/data/rows_10000000) and JB0..JB2 (the
file of gen_big_tables.py, data.csv in --big, default bench/data/big_10000000), R data.table on the same
jobs (peers/jobs.R; for the big tables fread of the two columns, table, chisq.test) and the minimal counter
on J1. Every command runs under `taskset -c LIST` when --cores is given. Medians of Q runs (korva, the
minimal counter) and K runs (R), peak memory of the first run of each (/usr/bin/time). Checks that the two
korva routes print the same. --report writes the table into the section "Counting by cell on every CPU"
of bench/results.md (one subsection per core setting, other sections kept).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
KORVA = os.path.join(ROOT, "build", "bin", "korva")
MIN_COUNT = os.path.join(HERE, "out", "min_count")
SECTION = "## Counting by cell on every CPU (bench/cell_bench.py)"

BIG_R = {
    "JB0": ("x", "y"),
    "JB1": ("a", "b"),
    "JB2": ("c", "d"),
}


def timed(cmd, cwd, env=None):
    """Seconds, peak MB and output of one run."""
    full = ["/usr/bin/time", "-f", "%M"] + cmd
    start = time.perf_counter()
    p = subprocess.run(full, cwd=cwd, env=env, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), p.stderr[-2000:]))
    peak = int(p.stderr.strip().splitlines()[-1]) / 1024.0
    return seconds, peak, p.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--data", default=os.path.join(HERE, "data", "rows_10000000"))
    ap.add_argument("--big", default=os.path.join(HERE, "data", "big_10000000"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--quick-runs", type=int, default=9)
    ap.add_argument("--cores", default="")
    ap.add_argument("--jobs", default="J1,J2,J3,J4,J5,J6,JB0,JB1,JB2")
    ap.add_argument("--report", action="store_true")
    ap.add_argument("--korva", default=KORVA, help="the korva binary (default build/bin/korva)")
    a = ap.parse_args()
    prefix = ["taskset", "-c", a.cores] if a.cores else []
    rows = []
    for job in a.jobs.split(","):
        big = job.startswith("JB")
        cwd = a.big if big else a.data
        script = os.path.join(HERE, "jobs", job + ".kor")
        routes = {}
        outputs = {}
        for k in range(a.quick_runs):
            for route in ("0", "1"):
                env = dict(os.environ, KORVA_COUNT_BY_CELL=route)
                s, m, out = timed(prefix + [a.korva, script], cwd, env)
                routes.setdefault(route, []).append((s, m))
                outputs[route] = out
        same = outputs["0"] == outputs["1"]
        if big:
            x, y = BIG_R[job]
            r_cmd = ["Rscript", "-e",
                     "suppressPackageStartupMessages(library(data.table)); d <- fread('data.csv', select = c('%s', '%s')); "
                     "t <- table(d$%s, d$%s); cat(suppressWarnings(chisq.test(t, correct = FALSE))$statistic, '\\n')"
                     % (x, y, x, y)]
        else:
            r_cmd = ["Rscript", os.path.join(HERE, "peers", "jobs.R"), job, "data.csv"]
        r = [timed(prefix + r_cmd, cwd) for _ in range(a.runs)]
        mc = None
        if job == "J1" and os.access(MIN_COUNT, os.X_OK):
            mc = [timed(prefix + [MIN_COUNT, "data.csv"], cwd) for _ in range(a.quick_runs)]
        med = lambda runs: statistics.median(x[0] for x in runs)
        rows.append((job, med(routes["0"]), routes["0"][0][1], med(routes["1"]), routes["1"][0][1], med(r), r[0][1],
                     med(mc) if mc else None, same))
        print("%s: cases %.3f s, cells %.3f s, R %.3f s%s, same output: %s" % (
            job, rows[-1][1], rows[-1][3], rows[-1][5], ", min_count %.3f s" % rows[-1][7] if mc else "", same),
            file=sys.stderr)

    load = os.getloadavg()
    ncpu = len(os.sched_getaffinity(0)) if not a.cores else len(a.cores.split(","))
    head = "### cores: %s\n\n%s UTC; %d CPUs used; korva at %s; load average %.1f %.1f %.1f at the end; medians of %d runs " \
           "(korva, alternating the routes; minimal counter) and %d (R); peak MB of the first run.\n\n" % (
               a.cores or "all", time.strftime("%Y-%m-%d %H:%M", time.gmtime()), ncpu,
               subprocess.run(["git", "-C", ROOT, "log", "--oneline", "-1", "--format=%h"], capture_output=True,
                              text=True).stdout.strip(), load[0], load[1], load[2], a.quick_runs, a.runs)
    table = ["| job | case by case (s) | by cell (s) | cells / cases | R data.table (s) | R / by cell | MB cases | MB cells | MB R | same output |",
             "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- |"]
    for job, c0, m0, c1, m1, rr, mr, mc, same in rows:
        table.append("| %s | %.3f | %.3f | %.2f | %.3f | %.1f | %.0f | %.0f | %.0f | %s |" % (
            job, c0, c1, c1 / c0, rr, rr / c1, m0, m1, mr, "yes" if same else "NO"))
    extra = [""] + ["- J1 by cell / minimal counter (same cores): %.2f (minimal counter %.3f s)" % (r[3] / r[7], r[7])
                    for r in rows if r[0] == "J1" and r[7]]
    text = head + "\n".join(table) + "\n" + "\n".join(extra) + "\n"
    print(text)
    if a.report:
        path = os.path.join(HERE, "results.md")
        doc = open(path, encoding="utf-8").read()
        sub = "### cores: %s" % (a.cores or "all")
        if SECTION not in doc:
            doc = doc.rstrip("\n") + "\n\n" + SECTION + "\n\n"
        start = doc.index(SECTION) + len(SECTION)
        end = doc.find("\n## ", start)
        end = len(doc) if end < 0 else end
        body = doc[start:end]
        if sub in body:
            s = body.index(sub)
            e = body.find("\n### ", s + 1)
            body = body[:s] + text + ("" if e < 0 else body[e:])
        else:
            body = body.rstrip("\n") + "\n\n" + text
        doc = doc[:start] + body + doc[end:]
        open(path, "w", encoding="utf-8").write(doc)


if __name__ == "__main__":
    main()
