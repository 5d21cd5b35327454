#!/usr/bin/python3
"""Job J1 (region x answer with the chi-square) on the bench survey loaded into PostgreSQL, three ways:

  push-down   korva on the table: USE 'postgresql://...' TABLE survey; the server counts (GROUP BY)
  copy + csv  psql's \\copy of the table into a CSV file, then korva on that file (the two steps timed)
  R           R reading region and answer with its PostgreSQL client (RPostgreSQL), then table() and
              chisq.test(), when Debian's r-cran-rpostgresql (or r-cran-rpostgres) is installed
and J3 (four tables of one command) by push-down, whose rows moved are the four tables' cells, also in
missing-value mode (J3 / MISSING), and J1 under a survey design (strata and clusters of
bench/gen_survey_design.py's file) by push-down and by COPY + CSV.

    bench/database_bench.py [--rows N] [--runs K] [--no-report]

The survey is bench/gen_data.py's (bench/data/rows_N/data.csv, made when missing); a PostgreSQL server
of its own (tests/database/dbtest.py) runs on 127.0.0.1 in a temporary folder and is stopped at the end.
Reports the median wall time of K runs and the rows each way moves out of the server (push-down: the
rows of its GROUP BY, which must not exceed the table's cells; the others: every row), and writes them to
the section "Database tables" of bench/results.md. Checks that the push-down and the CSV route print
the same tables.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "database"))
import dbtest  # noqa: E402

KORVA = os.path.join(ROOT, "build", "bin", "korva")
HEADER = ["id", "region", "sex", "age_group", "income_band", "answer", "city", "weight", "wave"]
TYPES = ["integer", "smallint", "smallint", "smallint", "smallint", "smallint", "text", "numeric(4,2)",
         "smallint"]
J1 = "PRINT FREQ CHIS\nTABULATE region * answer\n"
# J3: four tables in one command; the push-down counts each table alone (one GROUP BY per table).
J3 = "PRINT FREQ CHIS\nTABULATE sex age_group income_band answer * region\n"
# J3 in missing-value mode: still one GROUP BY per table, each table served its own rows.
J3M = "PRINT FREQ CHIS\nTABULATE sex age_group income_band answer * region / MISSING\n"
# J1 under a survey design (bench/gen_survey_design.py's file): the strata and clusters are grouped by too.
J1D = "WEIGHT weight\nDESIGN STRATA stratum CLUSTER psu\nPRINT FREQ RSCH SVSE\nTABULATE region * answer\n"
DESIGN_HEADER = ["id", "stratum", "psu", "region", "answer", "weight"]
DESIGN_TYPES = ["integer", "smallint", "smallint", "smallint", "smallint", "numeric(4,2)"]
R_SCRIPT = """
suppressMessages(library({package}))
con <- dbConnect({driver}, host = "127.0.0.1", port = {port}, user = "korva", dbname = "postgres")
d <- dbGetQuery(con, "SELECT region, answer FROM survey")
t <- table(d$region, d$answer)
print(t)
print(chisq.test(t, correct = FALSE))
invisible(dbDisconnect(con))
"""


def timed(runs, body):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        body()
        times.append(time.perf_counter() - start)
    return statistics.median(times), times


def run(args, cwd, **kw):
    proc = subprocess.run(args, cwd=cwd, capture_output=True, timeout=3600, **kw)
    if proc.returncode != 0:
        raise SystemExit(f"{args[0]} failed: {proc.stderr.decode(errors='replace')[:2000]}")
    return proc.stdout.decode(errors="replace")


def r_client():
    for package, driver in (("RPostgres", "RPostgres::Postgres()"), ("RPostgreSQL", "PostgreSQL()")):
        probe = subprocess.run(["Rscript", "-e", f"library({package})"], capture_output=True)
        if probe.returncode == 0:
            return package, driver
    return None


def write_report(text):
    path = os.path.join(HERE, "results.md")
    with open(path, encoding="utf-8") as f:
        old = f.read()
    start = old.find("\n## Database tables\n")
    if start >= 0:
        end = old.find("\n## ", start + 1)
        old = old[:start] + (old[end:] if end >= 0 else "\n")
    with open(path, "w", encoding="utf-8") as f:
        f.write(old.rstrip("\n") + "\n\n" + text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rows", type=int, default=10_000_000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--no-report", action="store_true")
    opts = ap.parse_args()
    data_dir = os.path.join(HERE, "data", f"rows_{opts.rows}")
    data = os.path.join(data_dir, "data.csv")
    if not os.path.exists(data):
        os.makedirs(data_dir, exist_ok=True)
        run(["/usr/bin/python3", os.path.join(HERE, "gen_data.py"), str(opts.rows), data], HERE)
    folder = dbtest.temp_folder()
    server = dbtest.PostgresServer(folder, statements=True)
    try:
        server.start()
        load_start = time.perf_counter()
        server.load("survey", HEADER, TYPES, data)
        server.psql("VACUUM ANALYZE survey")
        load_seconds = time.perf_counter() - load_start
        cells = int(server.psql("SELECT count(*) FROM (SELECT 1 FROM survey GROUP BY region, answer) g")
                    .stdout.split()[2])
        table_rows = int(server.psql("SELECT count(*) FROM survey").stdout.split()[2])
        env = dict(os.environ, KORVA_NO_PROGRESS="1")
        script = os.path.join(folder, "j1_db.kor")
        with open(script, "w") as f:
            f.write(f"USE '{server.uri()}' TABLE survey\n" + J1)
        csv_script = os.path.join(folder, "j1_csv.kor")
        with open(csv_script, "w") as f:
            f.write("USE copy.csv\n" + J1)
        outputs = {}

        def push_down():
            outputs["push-down"] = run([KORVA, script], folder, env=env)

        def copy_then_csv():
            run([os.path.join(server.bin, "psql"), "-X", "-q", server.uri(), "-c",
                 "\\copy survey TO 'copy.csv' WITH (FORMAT csv, HEADER true)"], folder)
            outputs["copy + csv"] = run([KORVA, csv_script], folder, env=env)

        # The rows the push-down moves, as the server counts them (pg_stat_statements), in a run of its own.
        sent = {"j1": server.rows_sent(push_down)}
        results = [("push-down (korva on the table)", sent["j1"], *timed(opts.runs, push_down)),
                   ("COPY to CSV, then korva on the file", table_rows, *timed(opts.runs, copy_then_csv))]
        client = r_client()
        if client is not None:
            r_script = os.path.join(folder, "j1.R")
            with open(r_script, "w") as f:
                f.write(R_SCRIPT.format(package=client[0], driver=client[1], port=server.port))
            results.append((f"R ({client[0]}: SELECT region, answer; table, chisq.test)", table_rows,
                            *timed(opts.runs, lambda: run(["Rscript", r_script], folder))))
        same = outputs["push-down"] == outputs["copy + csv"]
        # J3 through the push-down: the rows moved are the four tables' cells.
        j3_cells = sum(int(server.psql(f"SELECT count(*) FROM (SELECT 1 FROM survey GROUP BY {v}, region) g")
                           .stdout.split()[2]) for v in ("sex", "age_group", "income_band", "answer"))

        def push_down_against_csv(key, job, label):
            """Times `job` by push-down, counts the rows it moves, and checks it prints as from copy.csv."""
            db_script = os.path.join(folder, f"{key}_db.kor")
            with open(db_script, "w") as f:
                f.write(f"USE '{server.uri()}' TABLE survey\n" + job)
            csv_job = os.path.join(folder, f"{key}_csv.kor")
            with open(csv_job, "w") as f:
                f.write("USE copy.csv\n" + job)  # copy.csv is the table's copy from above
            sent[key] = server.rows_sent(lambda: run([KORVA, db_script], folder, env=env))
            row = (label, sent[key],
                   *timed(opts.runs, lambda: outputs.__setitem__(key + " db", run([KORVA, db_script], folder,
                                                                                  env=env))))
            outputs[key + " csv"] = run([KORVA, csv_job], folder, env=env)
            return row, outputs[key + " db"] == outputs[key + " csv"]

        j3 = []
        for key, job, label in (("j3", J3, "J3 push-down (korva on the table)"),
                                ("j3m", J3M, "J3 / MISSING push-down (korva on the table)")):
            row, alike = push_down_against_csv(key, job, label)
            j3.append(row)
            same = same and alike
        # J1 under a survey design: push-down (cells x clusters move) against COPY and the CSV route.
        design_dir = os.path.join(HERE, "data", f"design_{opts.rows}")
        design_data = os.path.join(design_dir, "data.csv")
        if not os.path.exists(design_data):
            os.makedirs(design_dir, exist_ok=True)
            run(["/usr/bin/python3", os.path.join(HERE, "gen_survey_design.py"), str(opts.rows), design_data],
                HERE)
        server.load("design", DESIGN_HEADER, DESIGN_TYPES, design_data)
        server.psql("VACUUM ANALYZE design")
        design_rows = int(server.psql("SELECT count(*) FROM (SELECT 1 FROM design GROUP BY region, answer, "
                                      "stratum, psu) g").stdout.split()[2])
        d_script = os.path.join(folder, "j1d_db.kor")
        with open(d_script, "w") as f:
            f.write(f"USE '{server.uri()}' TABLE design\n" + J1D)
        d_csv = os.path.join(folder, "j1d_csv.kor")
        with open(d_csv, "w") as f:
            f.write("USE design.csv\n" + J1D)

        def design_copy_then_csv():
            run([os.path.join(server.bin, "psql"), "-X", "-q", server.uri(), "-c",
                 "\\copy design TO 'design.csv' WITH (FORMAT csv, HEADER true)"], folder)
            outputs["j1d csv"] = run([KORVA, d_csv], folder, env=env)

        sent["design"] = server.rows_sent(lambda: run([KORVA, d_script], folder, env=env))
        j3.append(("J1 under DESIGN STRATA CLUSTER, RSCH SVSE: push-down", sent["design"],
                   *timed(opts.runs, lambda: outputs.__setitem__("j1d db", run([KORVA, d_script], folder,
                                                                               env=env)))))
        j3.append(("J1 under the design: COPY to CSV, then korva on the file", table_rows,
                   *timed(opts.runs, design_copy_then_csv)))
        design_same = outputs["j1d db"] == outputs["j1d csv"]
        cpus = len(os.sched_getaffinity(0))
        lines = ["## Database tables", "",
                 f"J1 (region x answer, Pearson chi-square) on the bench survey of {table_rows:,} rows loaded "
                 f"into a PostgreSQL {server.bin.split('/')[-2]} server on the same machine ({cpus} CPUs; "
                 f"loading took {load_seconds:.0f} s), median of {opts.runs} runs, by "
                 "`bench/database_bench.py`. Rows moved: rows sent by the server to the client (the push-down's "
                 "as the server counted them, pg_stat_statements; the others' the table's rows).", "",
                 "| route | rows moved | median (s) | runs (s) |", "| --- | ---: | ---: | --- |"]
        for name, moved, median, times in results + j3:
            lines.append(f"| {name} | {moved:,} | {median:.3f} | {', '.join(f'{t:.3f}' for t in times)} |")
        lines += ["", f"The push-down moved {sent['j1']} rows for a table of {cells} cells (J3: {sent['j3']} rows for "
                  f"its four tables of {j3_cells} cells, J3 / MISSING {sent['j3m']}); its outputs and the CSV "
                  f"route's are {'the same' if same else 'DIFFERENT'}. Under the survey design "
                  f"(bench/gen_survey_design.py: 50 strata, 1,000 clusters) the push-down moved {sent['design']:,} "
                  f"rows: the table's {design_rows:,} cells by stratum and cluster and DESIGN's count of its "
                  f"clusters; its output and the CSV route's are {'the same' if design_same else 'DIFFERENT'}.", ""]
        report = "\n".join(lines)
        print(report)
        if not opts.no_report:
            write_report(report)
        within = sent["j1"] <= cells and sent["j3"] <= j3_cells and sent["j3m"] <= j3_cells
        return 0 if same and design_same and within else 1
    finally:
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
