#!/usr/bin/env python3
"""Reference values of the case summary and of the statistics per layer, computed by GNU PSPP.

Run from the repository's top folder:  python3 tests/reference/readable_pspp.py
Needs pspp (tested with GNU PSPP 1.6.2). Writes tests/reference/readable_pspp.json, which
tests/reference/check_readable_pspp.py compares with korva's JSON output (CI needs no PSPP).

The data file is tests/data/labelled/readable.sav, written by PSPP (tests/data/labelled/make_readable.sps).
Where each value comes from (PSPP's CSV output of the syntax below, printed with 12 decimals):
- "summary": the Summary table's Valid, Missing and Total N (weighted by weight);
- "layers": per level of sex, the Chi-Square Tests table (Pearson Chi-Square and Likelihood Ratio: value,
  df, Asymptotic Sig.) and the Symmetric Measures table (Phi, Cramer's V, Contingency Coefficient; Kendall's
  tau-b, Kendall's tau-c, Gamma, Spearman Correlation with their Asymp. Std. Error).
"""
import csv
import io
import json
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(HERE), "data", "labelled", "readable.sav")

SYNTAX = """GET FILE="{data}".
WEIGHT BY weight.
FORMATS weight (F20.12).
SET FORMAT=F20.12.
OUTPUT MODIFY /SELECT TABLES /TABLECELLS SELECT=[COUNT SIGNIFICANCE PERCENT RESIDUAL] FORMAT=F20.12.
CROSSTABS /TABLES=educ BY answer BY sex /STATISTICS=CHISQ PHI CC BTAU CTAU GAMMA CORR.
"""

MEASURES = {"Phi": "phi", "Cramer's V": "cramer", "Contingency Coefficient": "contingency",
            "Kendall's tau-b": "tau_b", "Kendall's tau-c": "tau_c", "Gamma": "gamma",
            "Spearman Correlation": "spearman"}


def number(text):
    return float(text.strip().rstrip("%"))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        sps = os.path.join(tmp, "reference.sps")
        out = os.path.join(tmp, "reference.csv")
        with open(sps, "w") as f:
            f.write(SYNTAX.format(data=DATA))
        subprocess.run(["pspp", sps, "-O", "format=csv", "-o", out], check=True)
        with open(out, encoding="utf-8") as f:
            text = f.read()
    tables = {}
    name = None
    for line in text.splitlines():
        if line.startswith("Table: "):
            name = line[len("Table: "):]
            tables[name] = []
        elif name and line:
            tables[name].append(next(csv.reader(io.StringIO(line))))
    summary_row = tables["Summary"][-1]
    summary = {"valid": number(summary_row[1]), "missing": number(summary_row[3]),
               "total": number(summary_row[5])}
    layers = {}
    layer = None
    for row in tables["Chi-Square Tests"]:
        if len(row) > 1 and row[1] in ("Male", "Female"):
            layer = row[1]
            layers[layer] = {}
        key = {"Pearson Chi-Square": "pearson", "Likelihood Ratio": "likelihood"}.get(row[2] if len(row) > 2 else "")
        if key:
            layers[layer][key] = [number(row[3]), number(row[4]), number(row[5])]
    for row in tables["Symmetric Measures"]:
        if len(row) > 1 and row[1] in ("Male", "Female"):
            layer = row[1]
        if len(row) > 3 and row[3] in MEASURES:
            values = [number(row[4])] + ([number(row[5])] if row[5].strip() else [])
            layers[layer][MEASURES[row[3]]] = values
    with open(os.path.join(HERE, "readable_pspp.json"), "w") as f:
        json.dump({"source": "GNU PSPP 1.6.2 CROSSTABS", "syntax": SYNTAX.format(data="readable.sav"),
                   "summary": summary, "layers": layers}, f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
