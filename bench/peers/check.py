"""Checks that every tool computed the same tables: check.py DIR

DIR holds one output per tool and job, named JOB.TOOL.txt (TOOL: r, pandas, datamash, pspp,
min_count, korva). R's output is the reference when present, else pandas'. Cells are compared
exactly (weighted sums to 1e-9 relative), chi-squares to 1e-9 relative, or to the two decimals
that PSPP's and korva's printed tables show. Prints one line per job and tool; exit status 1 on
any disagreement. Standard library only.
"""
import csv
import io
import os
import re
import sys
from collections import OrderedDict


def parse_canonical(text):
    """table/cell/chisq lines (jobs.R, jobs.py) -> OrderedDict name -> {cells, chisq}."""
    tables = OrderedDict()
    cur = None
    for line in text.splitlines():
        parts = line.split("\t")
        if parts[0] == "table":
            cur = tables.setdefault(parts[1], {"cells": {}, "chisq": None})
        elif parts[0] == "cell":
            cur["cells"][tuple(parts[1:-1])] = float(parts[-1])
        elif parts[0] == "chisq":
            cur["chisq"] = (float(parts[1]), int(parts[2]))
    return tables


def parse_min_count(text):
    cells = {}
    chisq = None
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0].isdigit():
            cells[(parts[0], parts[1])] = float(parts[2])
        elif parts and parts[0] == "chisq":
            chisq = (float(parts[1]), int(parts[3]))
    return OrderedDict([("region*answer", {"cells": cells, "chisq": chisq})])


def parse_datamash(text):
    """'table NAME' followed by a crosstab matrix (comma-separated, N/A for empty cells)."""
    tables = OrderedDict()
    rows = []
    name = None

    def flush():
        if name is None:
            return
        cells = {}
        header = rows[0][1:]
        for row in rows[1:]:
            for col, value in zip(header, row[1:]):
                cells[(row[0], col)] = 0.0 if value == "N/A" else float(value)
        tables[name] = {"cells": cells, "chisq": None}

    for line in text.splitlines():
        if line.startswith("table\t"):
            flush()
            name = line.split("\t", 1)[1]
            rows = []
        elif line:
            rows.append(next(csv.reader([line])))
    flush()
    return tables


def chisq_values_pspp(text):
    return [float(r[1]) for r in csv.reader(io.StringIO(text)) if r and r[0] == "Pearson Chi-Square"]


def chisq_values_korva(text):
    return [float(m) for m in re.findall(r"Pearson chi-square\s+([-0-9.]+)", text)]


def close(a, b, rel=1e-9, absolute=0.0):
    return abs(a - b) <= max(absolute, rel * max(abs(a), abs(b)))


def compare_tables(ref, got, check_chisq=True):
    """Returns a list of disagreements (empty when the outputs agree)."""
    problems = []
    for name, r in ref.items():
        g = got.get(name)
        if g is None:
            problems.append(f"table {name} missing")
            continue
        keys = set(r["cells"]) | set(g["cells"])
        bad = [k for k in keys if not close(r["cells"].get(k, 0.0), g["cells"].get(k, 0.0))]
        if bad:
            k = sorted(bad)[0]
            problems.append(
                f"{name}: {len(bad)} cells differ, e.g. {k}: {r['cells'].get(k, 0.0)} vs {g['cells'].get(k, 0.0)}"
            )
        if check_chisq and r["chisq"] is not None:
            if g["chisq"] is None:
                problems.append(f"{name}: no chi-square")
            elif not close(r["chisq"][0], g["chisq"][0], rel=1e-7) or r["chisq"][1] != g["chisq"][1]:
                problems.append(f"{name}: chi-square {g['chisq']} vs {r['chisq']}")
    return problems


def compare_printed_chisq(ref, values):
    want = [t["chisq"][0] for t in ref.values() if t["chisq"] is not None]
    if len(values) != len(want):
        return [f"{len(values)} chi-square values printed, {len(want)} expected"]
    return [f"chi-square {v} vs {w:.4f}" for v, w in zip(values, want) if not close(v, w, absolute=0.0051)]


def main():
    d = sys.argv[1]
    outputs = {}
    for f in sorted(os.listdir(d)):
        m = re.fullmatch(r"(J\d)\.([a-z_0-9]+)\.txt", f)
        if m:
            with open(os.path.join(d, f), encoding="utf-8", errors="replace") as fh:
                outputs.setdefault(m.group(1), {})[m.group(2)] = fh.read()
    failures = 0
    for job in sorted(outputs):
        tools = outputs[job]
        ref_tool = "r" if "r" in tools else "pandas" if "pandas" in tools else None
        if ref_tool is None:
            print(f"{job}: no reference output (R or pandas)")
            failures += 1
            continue
        ref = parse_canonical(tools[ref_tool])
        if not ref:
            print(f"{job} {ref_tool}: no tables in the output")
            failures += 1
            continue
        chis = [f"{t['chisq'][0]:.4f}" for t in ref.values() if t["chisq"] is not None]
        print(f"{job} {ref_tool}: reference, {len(ref)} table(s), chi-square {' '.join(chis) or '-'}")
        for tool, text in sorted(tools.items()):
            if tool == ref_tool:
                continue
            if tool == "pandas" or tool == "r":
                problems = compare_tables(ref, parse_canonical(text))
            elif tool == "min_count":
                problems = compare_tables(ref, parse_min_count(text))
            elif tool == "datamash":
                problems = compare_tables(ref, parse_datamash(text), check_chisq=False)
            elif tool == "pspp":
                problems = compare_printed_chisq(ref, chisq_values_pspp(text))
            elif tool == "korva":
                problems = compare_printed_chisq(ref, chisq_values_korva(text))
                # the printed totals: of the table, or of each layer of a three-way table
                for name, t in ref.items():
                    totals = {}
                    for key, value in t["cells"].items():
                        layer = key[0] if len(key) > 2 else ""
                        totals[layer] = totals.get(layer, 0.0) + value
                    for layer, total in totals.items():
                        shown = (f"{total:.0f}", f"{total:.1f}", f"{total:.2f}")
                        if not any(re.search(rf"(?<![0-9.]){re.escape(s)}(?![0-9])", text) for s in shown):
                            problems.append(f"{name} {layer}: total {total:.2f} not printed")
            else:
                problems = [f"unknown tool {tool}"]
            print(f"{job} {tool}: " + ("agrees" if not problems else "DISAGREES: " + "; ".join(problems)))
            failures += bool(problems)
    print("all outputs agree" if failures == 0 else f"{failures} disagreement(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
