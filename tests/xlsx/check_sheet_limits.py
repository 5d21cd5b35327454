#!/usr/bin/env python3
"""A workbook whose tables are bigger than a sheet, read back with openpyxl. KORVA_TEST_SHEET_LIMITS
lowers a sheet to 8 rows and 6 columns, so that a table of 12 rows, one of 12 columns, a listing of 12
records and a table of two layers go on over further sheets: the workbook holds every number and text the same run writes on
sheets of Excel's size, each further sheet starts with its table's headings, the sheets are described
by tests/xlsx/sheet_limits.expected (KORVA_UPDATE_GOLDEN=1 rewrites it), and each table that goes on is
one note on standard error. Then what a workbook cannot hold is an error and no report: a text longer
than a cell, a listing wider than a sheet, no folder for the temporary file.

Usage: check_sheet_limits.py KORVA
"""
import os
import subprocess
import sys
import tempfile

import openpyxl

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_workbook import compare_sheets  # noqa: E402

DATA = "id,sex,wave,group\n" + "".join("%d,%d,%d,%d\n" % (i, 1 + i % 2, 1 + i // 7, 1 + i % 3) for i in range(1, 13))
LABELS = 'sex 1 "male" 2 "female"\n'
SCRIPT = "USE d.csv\nTABULATE id * sex\nTABULATE sex * id\nTABULATE id / LIST\nTABULATE wave * group * sex\n"
NOTES = [
    'korva: note: The table "Frequencies" goes on from sheet "Command 1" to sheet "Command 1 (4)": a sheet '
    'holds 8 rows and 6 columns.',
    'korva: note: The table "Frequencies" goes on from sheet "Command 2" to sheet "Command 2 (3)": a sheet '
    'holds 8 rows and 6 columns.',
    'korva: note: The table "Cell listing" goes on from sheet "Command 3" to sheet "Command 3 (3)": a sheet '
    'holds 8 rows and 6 columns.',
    'korva: note: The table "Frequencies" goes on from sheet "Command 4" to sheet "Command 4 (4)": a sheet '
    'holds 8 rows and 6 columns.',
]


def run(korva, folder, labels=LABELS, **env):
    with open(os.path.join(folder, "d.labels"), "w") as f:
        f.write(labels)
    proc = subprocess.run([korva, "--output", "report.xlsx", "run.kor"], cwd=folder,
                          env=dict(os.environ, KORVA_NO_PROGRESS="1", **env), capture_output=True, timeout=120)
    return proc.returncode, proc.stderr.decode()


def contents(book):
    numbers, texts = [], set()
    for sheet in book.worksheets:
        for row in sheet.iter_rows(values_only=True):
            for v in row:
                if isinstance(v, (int, float)):
                    numbers.append(float(v))
                elif isinstance(v, str):
                    texts.add(v)
    return sorted(numbers), texts


def main():
    korva = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name, text in (("d.csv", DATA), ("run.kor", SCRIPT)):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        status, err = run(korva, folder)
        if status != 0 or err:
            failures.append("a run with Excel's sheets: status %d, %r" % (status, err))
        whole = openpyxl.load_workbook(os.path.join(folder, "report.xlsx"))
        status, err = run(korva, folder, KORVA_TEST_SHEET_LIMITS="8,6")
        if status != 0 or err.splitlines() != NOTES:
            failures.append("small sheets: status %d, standard error %r" % (status, err))
        split = openpyxl.load_workbook(os.path.join(folder, "report.xlsx"))

        # Nothing lost, nothing twice: the same numbers, and every text, the notes added.
        numbers, texts = contents(split)
        whole_numbers, whole_texts = contents(whole)
        if numbers != whole_numbers:
            failures.append("numbers %s, with Excel's sheets %s" % (numbers, whole_numbers))
        if not whole_texts <= texts:
            failures.append("texts left out: %s" % sorted(whole_texts - texts))
        for sheet in split.worksheets:
            if sheet.max_row > 8 or sheet.max_column > 6:
                failures.append("%s: %d rows, %d columns" % (sheet.title, sheet.max_row, sheet.max_column))
        # Each further sheet of a table starts with the table's title, factors (layer) and column headings.
        for title, heading in (("Command 1 (3)", [["id"], ["sex"], ["id", "male", "female", "Total"]]),
                               ("Command 2 (3)", [["sex"], ["id"], ["sex", "11", "12", "Total"]]),
                               ("Command 3 (2)", [["id"], ["freq", "cum_freq", "pct", "cum_pct", "id"]]),
                               ("Command 4 (4)", [["wave"], ["group"], ["sex"], ["Layer: wave = 2"],
                                                  ["group", "male", "female", "Total"]])):
            rows = [[v for v in r if v is not None] for r in split[title].iter_rows(values_only=True)]
            if rows[1:len(heading) + 1] != heading or rows[0][0] not in ("Frequencies", "Cell listing"):
                failures.append("%s starts %s" % (title, rows[:len(heading) + 1]))

        compare_sheets(split, "sheet_limits.expected", failures)

        # What a sheet cannot hold: an error naming it, the report not written, the run failed.
        for case, labels, env, message in (
                ("a label too long", 'sex 1 "%s"\n' % ("x" * 40000), {},
                 'OUTPUT: cannot write the workbook: the text "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..." is '
                 "longer than a cell holds (32767 characters)"),
                ("a listing too wide", LABELS, {"KORVA_TEST_SHEET_LIMITS": "8,4"},
                 "OUTPUT: cannot write the workbook: a table has more columns than a sheet holds (4)"),
                ("no temporary folder", LABELS, {"TMPDIR": os.path.join(folder, "missing")},
                 "OUTPUT: cannot write the workbook: there is no folder for temporary files")):
            os.remove(os.path.join(folder, "report.xlsx"))  # left by the run before
            status, err = run(korva, folder, labels, **env)
            if status != 1 or message not in err or os.path.exists(os.path.join(folder, "report.xlsx")):
                failures.append("%s: status %d, standard error %r" % (case, status, err[:400]))
            with open(os.path.join(folder, "report.xlsx"), "w") as f:
                f.write("")  # for the next case to remove
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
