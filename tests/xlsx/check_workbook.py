#!/usr/bin/env python3
"""The Excel workbook (OUTPUT report.xlsx) read back with openpyxl: the same commands written as JSON give
the same numbers (the workbook's numbers, sorted, are the values of the JSON's result items, sorted, each
to the 16 significant digits the workbook stores), the
labels stand in full, and the sheets are described by tests/xlsx/workbook.expected (KORVA_UPDATE_GOLDEN=1
rewrites it).

Usage: check_workbook.py KORVA
"""
import json
import os
import sys
import tempfile

import openpyxl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "json"))
from korva_output import run_to  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LABEL = "Very satisfied with every part of the public service"

DATA = """satisfaction_with_the_public_service,region,wave,n
1,north,1,3
2,north,1,1
1,south,1,2
3,south,1,5
2,east,1,4
1,north,2,2
3,south,2,1
2,east,2,6
3,east,2,2
"""
LABELS = """satisfaction_with_the_public_service LABEL 'Satisfaction with the public service'
satisfaction_with_the_public_service 1 '%s' 2 'Fairly satisfied' 3 'Not satisfied'
""" % LABEL
SCRIPT = """USE d.csv
FREQUENCY n
BY wave
PRINT FREQ ROWP CHIS PHI
TABULATE satisfaction_with_the_public_service * region
BY OFF
PRINT FREQ
TABULATE region / CONFI 0.95
TABULATE wave * satisfaction_with_the_public_service * region
TABULATE region / LIST
"""


def json_numbers(doc):
    numbers = []
    for item in doc:
        if item["type"] != "result":
            continue
        for record in item.get("cells", []) + item.get("margins", []):
            if item["kind"] == "listing":
                numbers += [record[k] for k in ("freq", "cum_freq", "pct", "cum_pct") if record.get(k) is not None]
            elif record["value"] is not None:
                numbers.append(record["value"])
        for row in item.get("statistics", []):
            numbers += [v for k, v in row.items() if k != "statistic" and v is not None]
    return numbers


def describe(book):
    lines = []
    for sheet in book.worksheets:
        lines.append("== " + sheet.title)
        for row in sheet.iter_rows():
            cells = []
            for c in row:
                if c.value is None:
                    cells.append("")
                elif isinstance(c.value, (int, float)):
                    cells.append("%s [%s]" % (repr(float(c.value)), c.number_format))
                else:
                    cells.append(str(c.value))
            while cells and cells[-1] == "":
                cells.pop()
            lines.append(" | ".join(cells))
    return "\n".join(lines) + "\n"


def compare_sheets(book, expected_name, failures):
    """The book described against tests/xlsx/EXPECTED_NAME (rewritten when KORVA_UPDATE_GOLDEN=1)."""
    expected_path = os.path.join(HERE, expected_name)
    actual = describe(book)
    if os.environ.get("KORVA_UPDATE_GOLDEN") == "1":
        with open(expected_path, "w") as f:
            f.write(actual)
        return
    with open(expected_path) as f:
        expected = f.read()
    if actual != expected:
        import difflib
        sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                                   "expected", "actual"))
        failures.append("the sheets differ from " + expected_name)


def main():
    korva = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name, text in (("d.csv", DATA), ("d.labels", LABELS), ("run.kor", SCRIPT)):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        with open(run_to(korva, folder, "out.json")) as f:
            doc = json.load(f)
        book = openpyxl.load_workbook(run_to(korva, folder, "report.xlsx"))

    in_book = []
    texts = set()
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for c in row:
                if isinstance(c.value, (int, float)):
                    in_book.append(float(c.value))
                elif isinstance(c.value, str):
                    texts.add(c.value)
    # The workbook's numbers are written with 16 significant digits (libxlsxwriter's number text), so
    # each equals the JSON's double to a unit in the 16th digit.
    in_json = sorted(float(v) for v in json_numbers(doc))
    in_book.sort()
    if len(in_book) != len(in_json):
        failures.append("%d numbers in the workbook, %d in the JSON" % (len(in_book), len(in_json)))
    for a, b in zip(in_book, in_json):
        if abs(a - b) > 1e-15 * max(abs(a), abs(b)):
            failures.append("workbook %r, JSON %r" % (a, b))
            break
    for text in (LABEL, "satisfaction_with_the_public_service (Satisfaction with the public service)"):
        if text not in texts:
            failures.append("no cell holds %r" % text)
    if [s.title for s in book.worksheets] != ["Session", "Command 1", "Command 2", "Command 3", "Command 4"]:
        failures.append("sheets %s" % [s.title for s in book.worksheets])

    compare_sheets(book, "workbook.expected", failures)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
