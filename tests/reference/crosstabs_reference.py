#!/usr/bin/env python3
"""Reference values of the two-way statistics, computed by independent programs.

Prints the initialisers of tests/unit/korva/stats/reference_values_test.cpp. Needs GNU PSPP (pspp) and
R (Rscript) with the vcd package (Debian: pspp, r-base-core, r-cran-vcd). Tested with PSPP 1.6.2, R 4.2.2
and vcd 1.4-11.

- PSPP CROSSTABS /STATISTICS=ALL, with every cell class shown to 16 decimals (SET FORMAT and OUTPUT
  MODIFY): Pearson and likelihood-ratio chi-square, Cramer's V, the contingency coefficient, lambda and
  the uncertainty coefficient (column dependent), gamma, Kendall's tau-b, tau-c, Somers' d (column
  dependent) and the Spearman correlation, each with its asymptotic standard error; the continuity
  corrected chi-square and the odds ratio of a 2 x 2 table. PSPP prints lambda 0 with a standard error
  of 0 where the variance term is 0; such a lambda is not shown at all, so it is printed as nullopt.
  P and Q (concordant and discordant pairs, each counted twice) follow from PSPP's gamma and tau-c:
  P - Q = tau-c N^2 (m - 1) / m, P + Q = (P - Q) / gamma.
- R: Cohen's kappa and its standard error from vcd::Kappa (PSPP's kappa standard error uses another
  variance); the symmetry chi-square from mcnemar.test(correct = FALSE) (Bowker's test beyond 2 x 2);
  phi from vcd::assocstats (unsigned; the sign of a 2 x 2 table's phi is that of ad - bc); the log odds
  ratio and its standard error from vcd::oddsratio.
"""
import csv
import io
import math
import os
import subprocess
import tempfile

TABLES = [
    ("two_by_two", 2, 2, [10, 20, 30, 40]),
    ("square_3x3", 3, 3, [12, 5, 3, 4, 15, 6, 2, 7, 20]),
    ("two_by_four", 2, 4, [5, 10, 15, 20, 20, 15, 10, 5]),
    ("three_by_four_with_zeros", 3, 4, [10, 0, 5, 3, 0, 8, 2, 6, 4, 1, 0, 12]),
    ("three_by_five", 3, 5, [8, 3, 0, 2, 1, 4, 9, 5, 1, 0, 0, 2, 6, 7, 10]),
    ("weighted_square_3x3", 3, 3, [2.5, 1.25, 3.75, 0.5, 4.5, 2.25, 1.75, 0.25, 5.5]),
]
TWO_BY_TWO = [
    ("ten_to_forty", [10, 20, 30, 40]),
    ("modal_column", [30, 10, 20, 15]),
    ("strong", [7, 2, 3, 12]),
    ("weighted", [2.5, 1.25, 3.75, 0.5]),
]


def run_pspp(R, C, cells, work):
    """Runs PSPP CROSSTABS /STATISTICS=ALL on the weighted R x C table; returns its CSV output's path."""
    lines = ["DATA LIST LIST /r c w.", "BEGIN DATA"]
    lines += [f"{k // C + 1} {k % C + 1} {x}" for k, x in enumerate(cells)]
    lines += ["END DATA.", "WEIGHT BY w.", "SET FORMAT=F40.16.",
              "OUTPUT MODIFY /SELECT TABLES /TABLECELLS SELECT=[RESIDUAL SIGNIFICANCE COUNT] FORMAT=F40.16.",
              "CROSSTABS /TABLES=r BY c /STATISTICS=ALL."]
    syntax, out = os.path.join(work, "t.sps"), os.path.join(work, "t.csv")
    with open(syntax, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run(["pspp", syntax, "-o", out], check=True, capture_output=True)
    return out


def pspp(R, C, cells, work):
    out = run_pspp(R, C, cells, work)
    values, table = {}, ""
    with open(out) as f:
        for row in csv.reader(f):
            if row and row[0].startswith("Table: "):
                table = row[0][7:]
                continue
            numbers = [float(x) for x in row if x and x.lstrip("-").replace(".", "", 1).isdigit()]
            label = next((x for x in reversed(row[:3]) if x and not x[0].isdigit() and x[0] not in ".-"), "")
            if table == "Directional Measures" and label == "c Dependent":
                label = {0: "Lambda", 1: "GK tau", 2: "Uncertainty", 3: "Somers"}.get(
                    sum(1 for k in values if k.startswith("dir")), label)
                values["dir " + label] = numbers
            elif numbers and label:
                values.setdefault(label, numbers)
    return values


def rscript(code):
    out = subprocess.run(["Rscript", "-e", "suppressMessages(library(vcd)); " + code], check=True,
                         capture_output=True, text=True).stdout
    return [float(x) for x in out.split()]


def r_matrix(R, cells):
    return f"matrix(c({', '.join(str(x) for x in cells)}), {R}, byrow = TRUE)"


def g(x):
    return "std::nullopt" if x is None else repr(x)


def main():
    with tempfile.TemporaryDirectory() as work:
        print("// Two-way tables")
        for name, R, C, cells in TABLES:
            v = pspp(R, C, cells, work)
            N, m = sum(cells), min(R, C)
            gamma, tauc = v["Gamma"], v["Kendall's tau-c"]
            pmq = tauc[0] * N * N * (m - 1) / m
            ppq = pmq / gamma[0]
            lam = v["dir Lambda"]
            lam = (None, None) if lam[1] == 0 else (lam[0], lam[1])
            kappa = (None, None, None)
            if R == C:
                kappa = tuple(rscript(f"m <- {r_matrix(R, cells)}; k <- Kappa(m)$Unweighted; "
                                      "cat(format(c(k, mcnemar.test(m, correct = FALSE)$statistic), "
                                      "digits = 17))"))
            fields = [v["Pearson Chi-Square"][0], v["Likelihood Ratio"][0], v["Cramer's V"][0],
                      v["Contingency Coefficient"][0], *lam, *v["dir Uncertainty"][:2], *kappa,
                      (ppq + pmq) / 2, (ppq - pmq) / 2, *gamma[:2], *v["Kendall's tau-b"][:2], *tauc[:2],
                      *v["dir Somers"][:2], *v["Spearman Correlation"][:2]]
            print(f'Reference{{"{name}", {R}, {C}, {{{", ".join(str(x) for x in cells)}}},')
            print("          " + ", ".join(g(x) for x in fields) + "},")
        print("// 2 x 2 tables")
        for name, cells in TWO_BY_TWO:
            v = pspp(2, 2, cells, work)
            r = rscript(f"m <- {r_matrix(2, cells)}; lo <- oddsratio(m, log = TRUE); "
                        "cat(format(c(coef(lo), sqrt(vcov(lo)), assocstats(m)$phi), digits = 17))")
            a, b, c, d = cells
            phi = math.copysign(r[2], a * d - b * c)
            fields = [v["Continuity Correction"][0], v["Odds Ratio for r (    1.00 /     2.00)"][0], r[0], r[1],
                      phi, v["Gamma"][0], v["Gamma"][1]]
            print(f'TwoByTwoReference{{"{name}", {{{", ".join(str(x) for x in cells)}}}, '
                  + ", ".join(g(x) for x in fields) + "},")


if __name__ == "__main__":
    main()
