#!/usr/bin/env python3
"""The JSON output's tables as data: a run that uses every display kind, layers, BY groups, a listing,
confidence intervals and statistics is validated against docs/output.schema.json, and each table's cells,
rebuilt from the result objects alone, equal the saved table's values (SAVE of the same commands) to
1e-12 relative; a value that the result marks as read back from printed text to its rounding.

Usage: check_tables.py KORVA SCHEMA
"""
import csv
import json
import os
import sys
import tempfile

import jsonschema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from korva_output import run_to  # noqa: E402

LONG = "satisfaction_with_the_public_service"


def write_data(folder):
    rows = ["%s,sex,region,answer,wave,n" % LONG]
    k = 0
    for wave in (1, 2):
        for s in (1, 2, 3):
            for sex in (1, 2):
                for region in ("north", "south", "east"):
                    for answer in (1, 2, 3):
                        k += 1
                        rows.append("%d,%d,%s,%d,%d,%d" % (s, sex, region, answer, wave, 1 + (k * 7) % 5))
    with open(os.path.join(folder, "d.csv"), "w") as f:
        f.write("\n".join(rows) + "\n")
    with open(os.path.join(folder, "d.labels"), "w") as f:
        f.write("%s LABEL 'Satisfaction with the public service, all in all'\n" % LONG)
        f.write("%s 1 'Very satisfied with every part of the service' 2 'Fairly satisfied' "
                "3 'Not satisfied at all'\n" % LONG)
        f.write("sex 1 'Male' 2 'Female'\n")


SCRIPT = """USE d.csv
FREQUENCY n
BY wave
PRINT FREQ PERC ROWP COLP EXPE DEVI STAN CHIS PHI CRAM
SAVE two.csv
TABULATE %s * sex
BY OFF
PRINT FREQ
SAVE three.csv
TABULATE region * sex * answer
TABULATE answer / CONFI 0.95
TABULATE sex * answer / LIST
""" % LONG


def key(code):
    """A code as text, the same for the JSON's numbers and the saved file's fields."""
    if code is None or code == "":
        return ""
    try:
        return repr(float(code))
    except ValueError:
        return code


def saved_cells(path, factors):
    """{(code, ...): {column: value}} of a saved table file."""
    out = {}
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            values = {k: float(v) for k, v in row.items() if k not in factors and not k.endswith("_label")}
            out[tuple(key(row[name]) for name in factors)] = values
    return out


def close(a, b, rounded):
    if rounded:
        return abs(a - b) <= 0.005 + 1e-9
    return abs(a - b) <= 1e-12 * max(abs(a), abs(b), 1e-300) or a == b


def main():
    korva, schema_path = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(schema_path) as f:
        schema = json.load(f)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        write_data(folder)
        with open(os.path.join(folder, "run.kor"), "w") as f:
            f.write(SCRIPT)
        with open(run_to(korva, folder, "out.json")) as f:
            doc = json.load(f)
        jsonschema.validate(doc, schema)
        results = [i for i in doc if i["type"] == "result"]
        kinds = {r["kind"] for r in results}
        wanted = {"frequencies", "percentages", "row_percentages", "column_percentages", "expected",
                  "residuals", "standardized_residuals", "confidence_intervals", "statistics", "listing"}
        if kinds != wanted:
            failures.append("kinds %s, not %s" % (sorted(kinds), sorted(wanted)))
        if not any(r.get("layers") for r in results):
            failures.append("no result has layers")
        first = results[0]
        if first["by_group"] != "wave = 1":
            failures.append("the first table's BY group is %r" % first["by_group"])
        f0 = first["factors"][0]
        if (f0["name"], f0["label"], f0["levels"][0]["label"]) != (
                LONG, "Satisfaction with the public service, all in all",
                "Very satisfied with every part of the service"):
            failures.append("factor %r" % f0)

        # The saved tables: two.csv in two BY groups (two_1.csv, two_2.csv), three.csv one table.
        columns = {"frequencies": "FREQUENCY", "expected": "EXPECTED", "residuals": "RESIDUAL",
                   "standardized_residuals": "STANDARD"}
        compared = 0
        for r in results:
            if r["kind"] not in columns or r["batch"] > 2:
                continue
            names = [f["name"] for f in r["factors"]]
            if r["batch"] == 1:
                path = "two_%s.csv" % r["by_group"].split(" = ")[1]
            else:
                path = "three.csv"
            saved = saved_cells(os.path.join(folder, path), names)
            cells = {tuple(key(c[n]) for n in names): c["value"] for c in r["cells"]}
            if set(cells) != set(saved):
                failures.append("%s %s: cells %s, saved %s" % (path, r["kind"], sorted(cells), sorted(saved)))
                continue
            for k, v in cells.items():
                expected = saved[k][columns[r["kind"]]]
                compared += 1
                if not close(v, expected, r["rounded"]):
                    failures.append("%s %s %s: %r, saved %r" % (path, r["kind"], k, v, expected))
        if compared < 66:
            failures.append("only %d cells compared" % compared)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
