#!/usr/bin/env python3
"""Bad input of database tables: each case is one clear error line, and the data file in use before stays.

Usage: check_errors.py KORVA sqlite|postgresql

Every case runs `USE small.csv`, the case's commands, then `TABULATE sex`: korva must print exactly the
one error line the case expects (holding each of its fragments; no password in any output), no table of
the failed commands, and then the table of small.csv. Identifiers holding quotes, blanks and semicolons
are read as names (no SQL injection: the tables stay as they were), and columns named as the counting
query names its results (count, cases, table_number) are counted as any other. The value labels of a
label table are shown in the table. PostgreSQL: a server of the test's own (dbtest.PostgresServer), also with a
user that needs a password (given only through PGPASSFILE); exit 77 without its binaries.
"""
import os
import sqlite3
import sys

import dbtest

SMALL = [[1, 2], [2, 3], [1, 3], [2, 2], [1, 1]]
ODD_TABLE = 'we"ird; DROP TABLE t; --'
ODD_COLUMN = 'a b;"c'
SECRET = "s3cr3t-pw"


def sqlite_cases(folder):
    db = os.path.join(folder, "e.db")
    con = sqlite3.connect(db)
    con.executescript(f"""
        CREATE TABLE t (sex INTEGER, answer INTEGER, city TEXT);
        INSERT INTO t VALUES (1, 2, 'Cork'), (2, 3, 'Faro'), (1, NULL, NULL), (2, 2, 'Cork');
        CREATE TABLE pics (sex INTEGER, pic BLOB);
        CREATE TABLE untyped (sex INTEGER, x);
        CREATE TABLE mixed (sex INTEGER, n INTEGER);
        INSERT INTO mixed VALUES (1, 5), (2, 'abc');
        CREATE TABLE "{ODD_TABLE.replace('"', '""')}" ("{ODD_COLUMN.replace('"', '""')}" INTEGER, sex INTEGER,
            "count" INTEGER, "cases" INTEGER, "table_number" INTEGER);
        INSERT INTO "{ODD_TABLE.replace('"', '""')}" VALUES (7, 1, 1, 2, 3), (8, 2, 1, 2, 3), (7, 2, 2, 2, 3);
        CREATE TABLE labels (variable TEXT, value TEXT, label TEXT);
        INSERT INTO labels VALUES ('sex', '1', 'Male'), ('sex', '2', 'Female'), ('city', 'Cork', 'Cork city');
        CREATE TABLE badlabels (variable TEXT, value TEXT, label TEXT);
        INSERT INTO badlabels VALUES ('sex', '1', 'Male'), ('nosuch', '1', 'x');
        CREATE TABLE badvalue (variable TEXT, value TEXT, label TEXT);
        INSERT INTO badvalue VALUES ('sex', 'one', 'Male');
        CREATE TABLE nolabel (variable TEXT, value TEXT);
    """)
    con.commit()
    con.close()
    loc = f"sqlite:{db}"
    odd = ODD_TABLE.replace("'", "''")
    return [
        ("no such file", [f"USE 'sqlite:{folder}/none.db' TABLE t"], ["unable to open database file"]),
        ("not a database", [f"USE 'sqlite:{folder}/small.csv' TABLE t"], ["file is not a database"]),
        ("no TABLE", [f"USE '{loc}'"], ["USE: usage: USE 'sqlite:file' TABLE name"]),
        ("missing table", [f"USE '{loc}' TABLE nope"], ['no table or view named "nope"']),
        ("missing column", [f"USE '{loc}' TABLE t", "TABULATE nosuch", "USE 'small.csv'"],
         ['unknown variable "nosuch"']),
        ("blob column", [f"USE '{loc}' TABLE pics"], ['column "pic" is of type BLOB']),
        ("untyped column", [f"USE '{loc}' TABLE untyped"], ['column "x" is of type none declared']),
        ("text in a number column", [f"USE '{loc}' TABLE mixed", "TABULATE n", "USE 'small.csv'"],
         ['error 250: the database could not count the table', 'column "n" holds "abc", which is no number']),
        ("sample", [f"USE '{loc}' TABLE t", "TABULATE sex / SAMPLE 2", "USE 'small.csv'"], ["SAMPLE cannot be used with a database"]),
        ("label table bad row", [f"USE '{loc}' TABLE t LABELS TABLE badlabels"],
         ['label table "badlabels", row 2: no column "nosuch"']),
        ("label table bad value", [f"USE '{loc}' TABLE t LABELS TABLE badvalue"],
         ['"one" is no number (column "sex" is numeric)']),
        ("label table without label", [f"USE '{loc}' TABLE t LABELS TABLE nolabel"], ['has no column "label"']),
        ("odd names", [f"USE '{loc}' TABLE '{odd}'", "TABULATE", "USE 'small.csv'"], []),
        ("labels", [f"USE '{loc}' TABLE t LABELS TABLE labels", "TABULATE city * sex", "USE 'small.csv'"], []),
        # The stop request comes at the first poll of every TABULATE, so the case ends without one.
        ("stop", ["ENV KORVA_TEST_STOP_AT=1", f"USE '{loc}' TABLE t", "TABULATE sex", "USE 'small.csv'", "END"],
         ["error 21: stopped at the user's request"]),
        ("stop in DESIGN", ["ENV KORVA_TEST_STOP_AT=1", f"USE '{loc}' TABLE t", "DESIGN CLUSTER sex", "END"],
         ["DESIGN: stopped at the user's request"]),
    ], lambda: check_sqlite_intact(db)


def check_sqlite_intact(db):
    con = sqlite3.connect(db)
    n = con.execute('SELECT count(*) FROM t').fetchone()[0]
    con.close()
    return n == 4


def postgres_cases(folder, server):
    server.psql(f"""
        CREATE TABLE t (sex integer, answer integer, city text);
        INSERT INTO t VALUES (1, 2, 'Cork'), (2, 3, 'Faro'), (1, NULL, NULL), (2, 2, 'Cork');
        CREATE TABLE dated (sex integer, born date);
        CREATE TABLE "{ODD_TABLE.replace('"', '""')}" ("{ODD_COLUMN.replace('"', '""')}" integer, sex integer,
            "count" integer, "cases" integer, "table_number" integer);
        INSERT INTO "{ODD_TABLE.replace('"', '""')}" VALUES (7, 1, 1, 2, 3), (8, 2, 1, 2, 3), (7, 2, 2, 2, 3);
        CREATE VIEW failing AS SELECT sex, 1 / (sex - sex) AS ratio FROM t;
        CREATE TABLE labels (variable text, value text, label text);
        INSERT INTO labels VALUES ('sex', '1', 'Male'), ('sex', '2', 'Female'), ('city', 'Cork', 'Cork city');
        CREATE TABLE badlabels (variable text, value text, label text);
        INSERT INTO badlabels VALUES ('sex', '1', 'Male'), ('sex', NULL, 'x');
        CREATE ROLE secret LOGIN PASSWORD '{SECRET}';
        GRANT SELECT ON t TO secret;
    """)
    uri = server.uri()
    odd = ODD_TABLE.replace("'", "''")
    host = f"127.0.0.1:{server.port}"
    return [
        ("refused port", ["USE 'postgresql://korva@127.0.0.1:1/postgres' TABLE t"],
         ["Connection refused"]),
        ("unknown host", ["USE 'postgresql://korva@host.invalid/postgres' TABLE t"],
         ["could not translate host name"]),
        ("unknown role", [f"USE 'postgresql://nobody@{host}/postgres' TABLE t"], ['role "nobody" does not exist']),
        ("no password", [f"USE 'postgresql://secret@{host}/postgres' TABLE t"], ["no password supplied"]),
        ("password in the locator", [f"USE 'postgresql://secret:{SECRET}@{host}/postgres' TABLE t"],
         ["a password does not belong in the locator"]),
        ("password file", ["ENV PGPASSFILE=" + os.path.join(folder, "pgpass"),
                           f"USE 'postgresql://secret@{host}/postgres' TABLE t", "TABULATE sex",
                           "USE 'small.csv'"], []),
        ("missing table", [f"USE '{uri}' TABLE nope"], ['no table or view named "nope"']),
        ("missing column", [f"USE '{uri}' TABLE t", "TABULATE nosuch", "USE 'small.csv'"],
         ['unknown variable "nosuch"']),
        ("date column", [f"USE '{uri}' TABLE dated"], ['column "born" is of type date']),
        ("failing query", [f"USE '{uri}' TABLE failing", "TABULATE ratio", "USE 'small.csv'"],
         ["error 250: the database could not count the table", "division by zero"]),
        ("failing design count", [f"USE '{uri}' TABLE failing", "DESIGN CLUSTER ratio", "USE 'small.csv'"],
         ["DESIGN: ", "division by zero"]),
        ("stop in DESIGN", ["ENV KORVA_TEST_STOP_AT=1", f"USE '{uri}' TABLE t", "DESIGN CLUSTER sex", "END"],
         ["DESIGN: stopped at the user's request"]),
        ("sample", [f"USE '{uri}' TABLE t", "TABULATE sex / SAMPLE 0.5", "USE 'small.csv'"], ["SAMPLE cannot be used with a database"]),
        ("label table bad row", [f"USE '{uri}' TABLE t LABELS TABLE badlabels"],
         ['label table "public.badlabels", row 2: a variable, value or label is NULL']),
        ("odd names", [f"USE '{uri}' TABLE '{odd}'", "TABULATE", "USE 'small.csv'"], []),
        ("labels", [f"USE '{uri}' TABLE t LABELS TABLE labels", "TABULATE city * sex", "USE 'small.csv'"], []),
    ], lambda: b"4" in server.psql("SELECT count(*) FROM t").stdout


def run_case(korva, folder, name, commands, expected, reference):
    env = {}
    script = ["USE 'small.csv'"]
    final = "TABULATE sex"
    for c in commands:
        if c == "END":
            final = ""
            reference = ""
        elif c.startswith("ENV "):
            k, v = c[4:].split("=", 1)
            env[k] = v
        else:
            script.append(c)
    script.append(final)
    out, err, rc = dbtest.run_korva(korva, "\n".join(script) + "\n", folder, env)
    problems = []
    lines = [line for line in err.splitlines() if line.strip()]
    if expected and (len(lines) != 1 or not all(f in lines[0] for f in expected)):
        problems.append(f"not one error line with {expected}: {lines}")
    if SECRET in out + err:
        problems.append("the password is shown")
    if not expected and (rc != 0 or lines):
        problems.append(f"exit {rc}, {lines}")
    if expected and rc != 1:
        problems.append(f"exit {rc}")
    if not out.endswith(reference):
        problems.append(f"the output does not end with the table of small.csv:\n{out}")
    if expected and out != reference:
        problems.append(f"a table of the failed command was printed:\n{out}")
    return [f"{name}: {p}" for p in problems], out


def main():
    korva, engine = sys.argv[1], sys.argv[2]
    folder = dbtest.temp_folder()
    server = None
    try:
        dbtest.write_csv(os.path.join(folder, "small.csv"), ["sex", "answer"], SMALL)
        if engine == "sqlite":
            cases, intact = sqlite_cases(folder)
        else:
            if dbtest.PostgresServer.find_bin() is None:
                print("PostgreSQL's server binaries are not installed (postgresql-15): skipped")
                return dbtest.SKIP
            server = dbtest.PostgresServer(folder, auth="scram-sha-256")
            server.start()
            with open(os.path.join(folder, "pgpass"), "w") as f:
                f.write(f"127.0.0.1:{server.port}:postgres:secret:{SECRET}\n")
            os.chmod(os.path.join(folder, "pgpass"), 0o600)
            cases, intact = postgres_cases(folder, server)
        reference, _, _ = dbtest.run_korva(korva, "USE 'small.csv'\nTABULATE sex\n", folder)
        failures = []
        outputs = {}
        for name, commands, expected in cases:
            problems, out = run_case(korva, folder, name, commands, expected, reference)
            failures += problems
            outputs[name] = out
        # The odd names: the table and its column were read; the labels: they are shown.
        if "Variable: A_B__C" not in outputs["odd names"] and "A_B" not in outputs["odd names"]:
            failures.append(f"odd names: the odd column was not tabulated:\n{outputs['odd names']}")
        if "Cork city" not in outputs["labels"] or "Female" not in outputs["labels"]:
            failures.append(f"labels: the label table's labels are not shown:\n{outputs['labels']}")
        if engine != "sqlite" and outputs["password file"] == reference:
            failures.append("password file: no table of the table t")
        if not intact():
            failures.append("the table t changed")
        for f in failures:
            print(f)
        if not failures:
            print(f"{engine}: {len(cases)} cases, each one clear error line or the expected table")
        return 1 if failures else 0
    finally:
        if server is not None:
            server.stop()
        dbtest.shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
