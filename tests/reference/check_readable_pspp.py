#!/usr/bin/env python3
"""The case summary and the statistics per layer against GNU PSPP's CROSSTABS on the same file.

Usage: check_readable_pspp.py KORVA
korva runs on tests/data/labelled/readable.sav (written by PSPP) with the JSON output; the values of the
case summary (weighted valid, missing and total cases) and of each layer's tests and measures must agree
with tests/reference/readable_pspp.json (made by readable_pspp.py, which holds PSPP's syntax) to 1e-6
relative. Its PSPP command: CROSSTABS /TABLES=educ BY answer BY sex /STATISTICS=CHISQ PHI CC BTAU CTAU GAMMA
CORR, weighted by weight.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(HERE), "data", "labelled")

COMMANDS = """USE readable.sav
WEIGHT weight
FORMAT 12
PRINT CASE CHIS LRCH PHI CRAM CONT GAMM TAUB TAUC RHO
TABULATE sex * educ * answer / LAYERS
"""

LABELS = {"Pearson chi-square": "pearson", "Likelihood-ratio chi-square": "likelihood", "Phi": "phi",
          "Cramer's V": "cramer", "Contingency coefficient": "contingency", "Gamma": "gamma",
          "Kendall's tau-b": "tau_b", "Stuart's tau-c": "tau_c", "Spearman's rho": "spearman"}


def rows_of(table):
    """The table's rows: {row: {column: element}}."""
    rows = {}
    for e in table["elements"]:
        rows.setdefault(e["row"], {})[e["column"]] = e
    return rows


def main():
    korva = sys.argv[1]
    env = dict(os.environ, KORVA_NO_PROGRESS="1")
    proc = subprocess.run([korva, "--format", "json", "-c", COMMANDS.replace("\n", "; ")], cwd=DATA, env=env,
                          capture_output=True, text=True, timeout=120)
    if proc.returncode != 0:
        print(proc.stdout, proc.stderr)
        return 1
    items = json.loads(proc.stdout)
    with open(os.path.join(HERE, "readable_pspp.json")) as f:
        reference = json.load(f)
    got = {"layers": {}}
    layer = None
    pending_summary = False
    for item in items:
        if item.get("type") == "message" and item.get("list") == 4 and item.get("number") == 119:
            layer = item["text"].rsplit("= ", 1)[1]
            got["layers"][layer] = {}
        elif item.get("type") == "message" and item.get("list") == 4 and item.get("number") == 110:
            pending_summary = True
        elif item.get("type") == "table" and pending_summary:
            weighted = rows_of(item)[2]
            got["summary"] = {"valid": weighted[1]["value"], "missing": weighted[3]["value"],
                              "total": weighted[5]["value"]}
            pending_summary = False
        elif item.get("type") == "table" and layer is not None:
            for row, cells in rows_of(item).items():
                label = cells.get(0, {}).get("text")
                if row == 0 or label not in LABELS:
                    continue
                values = [cells[c]["value"] for c in sorted(cells) if c > 0 and "value" in cells[c]]
                got["layers"][layer][LABELS[label]] = values
    failures = []

    def compare(where, ours, theirs):
        if len(ours) != len(theirs):
            failures.append(f"{where}: {ours} against PSPP's {theirs}")
            return
        for a, b in zip(ours, theirs):
            if abs(a - b) > 1e-6 * max(abs(b), 1e-12) and abs(a - b) > 1e-12:
                failures.append(f"{where}: {a} against PSPP's {b}")

    for key in ("valid", "missing", "total"):
        compare(f"summary {key}", [got.get("summary", {}).get(key, float("nan"))], [reference["summary"][key]])
    for name, values in reference["layers"].items():
        for statistic, theirs in values.items():
            compare(f"{name} {statistic}", got["layers"].get(name, {}).get(statistic, []), theirs)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
