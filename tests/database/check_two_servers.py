#!/usr/bin/env python3
"""A table whose partitions live on two PostgreSQL servers, counted through the first one.

Usage: check_two_servers.py KORVA

Two servers of the test's own (dbtest.PostgresServer). On the first, `cases` holds a seeded file of
50,000 cases, and `cases_p` is partitioned by wave: wave 1 in a partition of its own, waves 2 and 3 a
foreign table (postgres_fdw) on the second server. Every command of COMMANDS through `cases_p` gives the
output it gives through `cases`. Then the second server is stopped while a query through it runs (its
partition read through a view that waits): the TABULATE is one error line with the engine's text, no
table, and the session goes on. Exit 77 (skipped) without PostgreSQL's server binaries.
"""
import os
import subprocess
import sys
import time

import dbtest

COMMANDS = """
PAGE 125
FORMAT 16
PRINT FREQ ROWP CHIS LRCH CRAM GAMM
TABULATE sex * answer
TABULATE region * city * answer / MISSING
BY wave
TABULATE age * answer
BY OFF
WEIGHT weight
FREQUENCY freq
TABULATE city * sex / MISSING
"""


def main():
    korva = sys.argv[1]
    if dbtest.PostgresServer.find_bin() is None:
        print("PostgreSQL's server binaries are not installed (postgresql-15): skipped")
        return dbtest.SKIP
    folder = dbtest.temp_folder()
    first_folder, second_folder = os.path.join(folder, "first"), os.path.join(folder, "second")
    os.mkdir(first_folder)
    os.mkdir(second_folder)
    first, second = dbtest.PostgresServer(first_folder), dbtest.PostgresServer(second_folder)
    try:
        first.start()
        second.start()
        rows = dbtest.make_rows(50_000, seed=2)
        csv_path = os.path.join(folder, "cases.csv")
        dbtest.write_csv(csv_path, dbtest.HEADER, rows)
        later = os.path.join(folder, "later.csv")
        dbtest.write_csv(later, dbtest.HEADER, [r for r in rows if r[6] in (2, 3)])
        columns = ", ".join(f'"{h}" {t}' for h, t in zip(dbtest.HEADER, dbtest.PG_TYPES))
        first.load("cases", dbtest.HEADER, dbtest.PG_TYPES, csv_path)
        second.load("part_b", dbtest.HEADER, dbtest.PG_TYPES, later)
        second.psql("CREATE VIEW part_b_slow AS SELECT p.* FROM part_b p, (SELECT pg_sleep(60)) s")
        first.psql(f"""
            CREATE EXTENSION postgres_fdw;
            CREATE SERVER second FOREIGN DATA WRAPPER postgres_fdw
                OPTIONS (host '127.0.0.1', port '{second.port}', dbname 'postgres');
            CREATE USER MAPPING FOR korva SERVER second OPTIONS (user 'korva');
            CREATE TABLE cases_p ({columns}) PARTITION BY LIST (wave);
            CREATE TABLE cases_p1 PARTITION OF cases_p FOR VALUES IN (1);
            INSERT INTO cases_p1 SELECT * FROM cases WHERE wave = 1;
            CREATE FOREIGN TABLE cases_p23 PARTITION OF cases_p FOR VALUES IN (2, 3)
                SERVER second OPTIONS (table_name 'part_b');
            CREATE TABLE slow_p ({columns}) PARTITION BY LIST (wave);
            CREATE TABLE slow_p1 PARTITION OF slow_p FOR VALUES IN (1);
            CREATE FOREIGN TABLE slow_p23 PARTITION OF slow_p FOR VALUES IN (2, 3)
                SERVER second OPTIONS (table_name 'part_b_slow');
        """)
        failures = []
        one, err_one, rc_one = dbtest.run_korva(korva, f"USE '{first.uri()}' TABLE cases\n" + COMMANDS, folder)
        two, err_two, rc_two = dbtest.run_korva(korva, f"USE '{first.uri()}' TABLE cases_p\n" + COMMANDS, folder)
        if rc_one or rc_two or err_one or err_two or "Frequencies" not in one:
            failures.append(f"exit {rc_one} / {rc_two}: {err_one!r} / {err_two!r}")
        failures += dbtest.compare_numbers(one, two, 1e-11)

        # The second server stops during a query through it.
        script = os.path.join(folder, "stop.kor")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f"USE '{first.uri()}' TABLE slow_p\nTABULATE sex\nUSE '{first.uri()}' TABLE cases\n"
                    "TABULATE sex\n")
        env = dict(os.environ, KORVA_NO_PROGRESS="1")
        proc = subprocess.Popen([os.path.abspath(korva), script], cwd=folder, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            active = second.psql("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' "
                                 "AND application_name = 'postgres_fdw' AND query LIKE 'FETCH%'").stdout
            if b" 1\n" in active:
                break
            time.sleep(0.05)
        else:
            failures.append("the query never reached the second server")
        second.stop()
        out, err = proc.communicate(timeout=120)
        out, err = out.decode(), err.decode()
        lines = [line for line in err.splitlines() if line.strip()]
        if len(lines) != 1 or "error 250: the database could not count the table" not in lines[0]:
            failures.append(f"not one error line of the engine: {lines}")
        if out.count("Variable: sex") != 1 or proc.returncode != 1:
            failures.append(f"exit {proc.returncode}; the output is not one table (of cases):\n{out}")
        for f in failures[:20]:
            print(f)
        if not failures:
            print("two servers: the same output as one; a server stopped during a query is one error line")
            print(lines[0])
        return 1 if failures else 0
    finally:
        first.stop()
        second.stop()
        dbtest.shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
