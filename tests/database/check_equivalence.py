#!/usr/bin/env python3
"""The database route gives the output of the file route.

Usage: check_equivalence.py KORVA sqlite|postgresql

The example survey (examples/survey.csv with the example's commands) and a seeded file of 200,000 cases
(dbtest.make_rows: weights, fractional weights, a frequency variable, missing values, text factors, BY
variables; user-missing values from a labels file) are loaded into the engine by this test, and every command of COMMANDS is run through korva
once on the CSV file and once on the table. Both outputs (FORMAT 16, so that numbers carry their digits)
and the saved tables must agree: texts exactly, numbers to 1e-12 relative (single precision where the
module's cells are single precision; see dbtest.cells_tolerance) or the last printed digit; the printed
weighted output to 1e-9 (see `printed` below: statistics amplify the sums' order-dependent rounding).
PostgreSQL: a server of the test's own (dbtest.PostgresServer); exit 77 (skipped) without its binaries.
"""
import os
import sys

import dbtest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "examples")

# One-way to four-way, BY, MISSING, LIST, SAVE, every statistic (those of PRINT ALL, the association
# items named one by one, and the survey statistics, which need each group's sum of frequency x
# weight^2); unweighted, weighted, with a frequency. Commands of several
# tables with the case summary: each table counts its own cases (the engine groups table by table).
COMMANDS = """
PAGE 125
FORMAT 16
LABEL region 1 'North' 2 'East' 3 'South'
LABEL city 'Cork' 'Cork city'
TABULATE answer
TABULATE city
PRINT ALL
TABULATE sex * answer
TABULATE region * answer
TABULATE sex * age * answer
TABULATE region * sex * age * answer
PRINT DEFAULT
TABULATE city * answer / MISSING
TABULATE answer / CONFI 0.95
TABULATE region * sex / LIST
TABULATE score * sex
TABULATE region * city / LIST
SAVE saved_1.csv
TABULATE region age * answer
TABULATE city grp sex age * answer * region
PRINT FREQ CASE CHIS
TABULATE region age * answer / MISSING
TABULATE city grp sex * answer * region / MISSING
PRINT FREQ ADJR ADJP PERI ROWI COLI CLET CINT DIRS WKAP
TABULATE region * answer
PRINT FREQ EXAC MONT RISK BRES CINT
TABULATE sex * grp * wave
TABULATE sex * grp
PRINT DEFAULT
"""

# Weighted: the module's sums of the weights (see dbtest.cells_tolerance).
WEIGHTED = """
PAGE 125
FORMAT 16
WEIGHT wint
PRINT ALL
TABULATE sex * answer
WEIGHT weight
TABULATE sex * answer
TABULATE city * grp / MISSING
PRINT FREQ CHIS SVYN RSCH SVSE
TABULATE region * sex
FREQUENCY freq
TABULATE city * answer
PRINT ALL
TABULATE region * answer / MISSING
BY wave
PRINT DEFAULT
TABULATE sex * answer
BY grp wave
TABULATE city * answer / MISSING
PRINT FREQ CASE
TABULATE city sex * answer / MISSING
PRINT FREQ ADJR PERI COLI CLET CINT DIRS RISK BRES
TABULATE region * answer
TABULATE sex * grp * wave
PRINT DEFAULT
SAVE saved_2.csv
TABULATE sex age * answer
BY OFF
"""

# The survey design: its variables are grouped by as well (clusters in strata, strata alone, clusters
# alone; SINGLE CENTRE and its error; cases with a missing cluster, or a user-missing text stratum, left
# out; a frequency refused).
DESIGN = """
PAGE 125
FORMAT 16
WEIGHT weight
PRINT FREQ SVYN RSCH SVSE CLET
DESIGN STRATA stratum CLUSTER psu SINGLE CENTRE
TABULATE region * sex
TABULATE sex * answer * wave / MISSING
TABULATE region age * answer
BY grp
TABULATE sex * answer
BY OFF
DESIGN STRATA stratum CLUSTER psu
TABULATE sex * answer
DESIGN STRATA stratum SINGLE CENTRE
TABULATE city * answer
DESIGN CLUSTER psu
TABULATE region * sex / MISSING
DESIGN STRATA city
TABULATE region * sex
FREQUENCY freq
TABULATE region * sex
"""


def example_script(use):
    with open(os.path.join(EXAMPLES, "survey.kor"), encoding="utf-8") as f:
        text = f.read()
    return text.replace("USE survey.csv", use).replace("PAGE 125", "PAGE 125\nFORMAT 16")


def main():
    korva, engine = sys.argv[1], sys.argv[2]
    folder = dbtest.temp_folder()
    server = None
    try:
        csv_path = os.path.join(folder, "cases.csv")
        rows = dbtest.make_rows(200_000, seed=25)
        dbtest.write_csv(csv_path, dbtest.HEADER, rows)
        survey_header, survey_rows = dbtest.read_csv(os.path.join(EXAMPLES, "survey.csv"))
        survey_types = ["REAL" if h == "weight" else "INTEGER" for h in survey_header]
        if engine == "sqlite":
            db = os.path.join(folder, "cases.db")
            dbtest.load_sqlite(db, "cases", dbtest.HEADER, dbtest.TYPES, rows)
            dbtest.load_sqlite(db, "survey", survey_header, survey_types, survey_rows)
            locator = f"sqlite:{db}"
        else:
            if dbtest.PostgresServer.find_bin() is None:
                print("PostgreSQL's server binaries are not installed (postgresql-15): skipped")
                return dbtest.SKIP
            server = dbtest.PostgresServer(folder, statements=True)
            server.start()
            server.load("cases", dbtest.HEADER, dbtest.PG_TYPES, csv_path)
            survey_pg = ["double precision" if h == "weight" else "integer" for h in survey_header]
            server.load("survey", survey_header, survey_pg, os.path.join(EXAMPLES, "survey.csv"))
            locator = server.uri()
        tolerance = dbtest.cells_tolerance(korva, folder)
        # Weighted sums of thousands of cases carry an order-dependent rounding of about 1e-15 (each
        # route adds in its own order, both about that close to the exact sums). A statistic made from
        # them loses digits to cancellation: the likelihood-ratio chi-square 2 sum O ln(O/E) of cells of
        # 2e4 near independence has an absolute error of about 1e-10 whatever its value (2e-11 of a value
        # of 3 was seen), a measure near 0 made from entropies near 1 one of 1e-15. The printed weighted
        # output (cells and statistics) is compared to 1e-9 relative or 1e-13 absolute; the saved cells,
        # the sums the engine returned, to 1e-12.
        printed = (max(tolerance[0], 1e-9), max(tolerance[1], 1e-13))
        failures = []
        # User-missing values of factors, the weight and the frequency (beside the CSV file, and named in
        # the USE of the table): the database route passes them to the engine as parameters.
        labels = os.path.join(folder, "cases.labels")
        with open(labels, "w", encoding="utf-8") as f:
            f.write('answer MISSING 5\nweight MISSING 2.5 THRU 3 0.2\nfreq MISSING 3\ncity MISSING "Faro"\n'
                    'region 4 "West" 5 "Central"\nregion LABEL "Region"\n')
        file_use, db_use = f"USE '{csv_path}'\n", f"USE '{locator}' TABLE cases LABELS '{labels}'\n"
        cases = [
            ("survey", example_script(f"USE '{os.path.join(EXAMPLES, 'survey.csv')}'"),
             example_script(f"USE '{locator}' TABLE survey"), printed),
            ("cases", file_use + COMMANDS, db_use + COMMANDS, (1e-12, 0.0)),
            ("weighted cases", file_use + WEIGHTED, db_use + WEIGHTED, printed),
            ("survey design", file_use + DESIGN, db_use + DESIGN, printed),
        ]
        # Each route runs in a folder of its own, where it saves its tables under the same names.
        file_folder, db_folder = os.path.join(folder, "file"), os.path.join(folder, "db")
        os.mkdir(file_folder)
        os.mkdir(db_folder)
        for name, file_script, db_script, within in cases:
            file_out, file_err, file_rc = dbtest.run_korva(korva, file_script, file_folder)
            db_out, db_err, db_rc = dbtest.run_korva(korva, db_script, db_folder)
            # The design's errors (a single cluster, a frequency) are the same lines in both routes.
            errors_expected = name == "survey design"
            if file_rc != db_rc or file_err != db_err or (not errors_expected and (file_rc or file_err)):
                failures.append(f"{name}: exit {file_rc} / {db_rc}; stderr {file_err!r} / {db_err!r}")
            for d in dbtest.compare_numbers(file_out, db_out, *within):
                failures.append(f"{name}: {d}")
        saved = sorted(n for n in os.listdir(file_folder) if n.startswith("saved_"))
        if len(saved) < 2 or saved != sorted(n for n in os.listdir(db_folder) if n.startswith("saved_")):
            failures.append(f"saved files: {saved} against {os.listdir(db_folder)}")
        for name in saved:
            with open(os.path.join(file_folder, name), encoding="utf-8") as f:
                saved_file = f.read()
            with open(os.path.join(db_folder, name), encoding="utf-8") as f:
                saved_db = f.read()
            within = (1e-12, 0.0) if name.startswith("saved_1") else tolerance
            for d in dbtest.compare_numbers(saved_file, saved_db, *within):
                failures.append(f"saved table {name}: {d}")
        # Rows moved (PostgreSQL's own count of the rows its queries sent): each table's cells, in
        # missing-value mode too; under a design each table's cells by stratum and cluster, and DESIGN's
        # count of its clusters.
        if server is not None:
            moved_cases = [
                ("TABULATE region age * answer / MISSING", ["region, answer", "age, answer"]),
                ("WEIGHT weight\nDESIGN STRATA stratum CLUSTER psu SINGLE CENTRE\nPRINT FREQ RSCH\n"
                 "TABULATE region sex * answer",
                 ["stratum, psu", "region, answer, stratum, psu", "sex, answer, stratum, psu"]),
            ]
            for commands, groupings in moved_cases:
                script = db_use + commands + "\n"
                moved = server.rows_sent(lambda: dbtest.run_korva(korva, script, db_folder))
                cells = sum(int(server.psql(f"SELECT count(*) FROM (SELECT 1 FROM cases GROUP BY {g}) c",
                                            extra=["-t", "-A"]).stdout) for g in groupings)
                if moved != cells:
                    failures.append(f"rows moved for {commands!r}: {moved}, the groups are {cells}")
        for f in failures[:40]:
            print(f)
        if not failures:
            print(f"{engine}: the same output as the CSV route (weighted: tolerance {tolerance})")
        return 1 if failures else 0
    finally:
        if server is not None:
            server.stop()
        dbtest.shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
