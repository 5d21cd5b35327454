#!/usr/bin/python3
"""Reference values of the association extensions, computed by independent programs.

Writes tests/unit/korva/stats/association_reference_values.inc, read by association_reference_test.cpp.
Needs R (Rscript) with vcd and effectsize, GNU PSPP and Python statsmodels (Debian: r-base-core,
r-cran-vcd, r-cran-effectsize, pspp, python3-statsmodels). Tested with R 4.2.2, vcd 1.4-11, effectsize
0.8.3, PSPP 1.6.2, statsmodels 0.13.5. Where each value comes from:

- Adjusted residuals: R chisq.test(m)$stdres; their two-sided probabilities 2 pnorm(-|z|) adjusted over
  the cells by p.adjust(method = "bonferroni" / "holm").
- Column proportions: R prop.test(c(x_ij, x_ik), c(c_j, c_k), correct = FALSE)$p.value for each pair of
  columns of at least 30 cases, then p.adjust within the row.
- Wilson intervals: R prop.test(x, n, correct = FALSE)$conf.int (the score interval).
- Cramer's V and phi intervals: the noncentralities solved with R's uniroot on pchisq(X2, df, ncp) to
  1e-13 (tol), as the definition says; effectsize::cramers_v(adjust = FALSE, alternative = "two.sided")
  finds the same by optim, to about 1e-3 only (its tolerance is on the probabilities), so it is checked
  here to 2e-3 and not written.
- Directional measures: PSPP CROSSTABS /STATISTICS=ALL: lambda and the uncertainty coefficient (symmetric
  and row dependent) with their standard errors, Somers' d (symmetric, row dependent; the row-dependent
  with its standard error). PSPP gives no standard error of the symmetric d: that one is the delta
  method's, computed here by complex-step differentiation of 2 (P - Q) / (w_r + w_c) in every cell.
- 2 x 2 risks: statsmodels Table2x2.riskratio and riskratio_confint (of the table with 0.5 added to every
  cell when a cell is 0: statsmodels' own shift_zeros replaces only the zero cells, another rule), and
  confint_proportions_2indep(method = "newcomb", compare = "diff").
- Stratified tables: statsmodels StratifiedTable.test_equal_odds(adjust = False / True) (Breslow-Day,
  with Tarone's correction), oddsratio_pooled and oddsratio_pooled_confint; R
  mantelhaen.test(exact = FALSE)$conf.int agrees with the latter and is checked here.
- Weighted kappa: vcd::Kappa(weights = "Equal-Spacing" / "Fleiss-Cohen")$Weighted (value, ASE) of the
  square table over the union of the row and column levels; statsmodels cohens_kappa(wt = "linear" /
  "quadratic") agrees and is checked here.
"""
import csv
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import numpy as np  # noqa: E402
from crosstabs_reference import run_pspp  # noqa: E402
from statsmodels.stats.contingency_tables import StratifiedTable, Table2x2  # noqa: E402
from statsmodels.stats.inter_rater import cohens_kappa  # noqa: E402
from statsmodels.stats.proportion import confint_proportions_2indep  # noqa: E402

OUT = os.path.join(os.path.dirname(__file__), "..", "unit", "korva", "stats",
                   "association_reference_values.inc")

TABLES = [
    ("square_3x3", 3, 3, [12, 5, 3, 4, 15, 6, 2, 7, 20]),
    ("three_by_four_with_zeros", 3, 4, [10, 0, 5, 3, 0, 8, 2, 6, 4, 1, 0, 12]),
    ("two_by_four", 2, 4, [5, 10, 15, 20, 20, 15, 10, 5]),
    ("three_by_five", 3, 5, [8, 3, 0, 2, 1, 4, 9, 5, 1, 0, 0, 2, 6, 7, 10]),
]
# Column totals 60, 52, 62 and 18: the fourth column is below the base of 30.
PROPORTIONS = ("columns_below_base", 3, 4, [30, 12, 20, 5, 20, 25, 12, 8, 10, 15, 30, 5])
TWO_BY_TWO = [("ten_to_forty", [10, 20, 30, 40]), ("strong", [7, 2, 3, 12]), ("zero_cell", [0, 5, 6, 9])]
STRATA = [
    ("three_strata", [[10, 5, 3, 12], [8, 4, 6, 9], [3, 7, 5, 5]]),
    ("empty_stratum", [[12, 4, 5, 10], [0, 0, 0, 0], [6, 6, 2, 9], [9, 3, 4, 4]]),
]
# Kappa: row codes, column codes and counts; the third pairs rows 1..3 with columns 2..4.
KAPPA = [
    ("square_3x3", [1, 2, 3], [1, 2, 3], [12, 5, 3, 4, 15, 6, 2, 7, 20]),
    ("square_4x4", [1, 2, 3, 4], [1, 2, 3, 4], [20, 5, 2, 1, 4, 18, 6, 2, 1, 5, 15, 4, 0, 2, 6, 14]),
    ("levels_differ", [1, 2, 3], [2, 3, 4], [5, 8, 2, 3, 10, 4, 1, 4, 12]),
]
LEVELS = [0.95, 0.9]


def rscript(code):
    out = subprocess.run(["Rscript", "-e", "suppressMessages({library(vcd); library(effectsize)}); " + code],
                         check=True, capture_output=True, text=True).stdout
    return [float(x) for x in out.split()]


def r_matrix(R, cells):
    return f"matrix(c({', '.join(str(x) for x in cells)}), {R}, byrow = TRUE)"


def pspp_directional(R, C, cells, work):
    out = run_pspp(R, C, cells, work)
    values, table, measure = {}, "", ""
    with open(out) as f:
        for row in csv.reader(f):
            if row and row[0].startswith("Table: "):
                table = row[0][7:]
                continue
            if table != "Directional Measures" or len(row) < 4 or row[3] == "Value":
                continue
            measure = row[1] or measure
            values[(measure, row[2])] = [float(x) if x else None for x in row[3:5]]
    return values


def complex_step_ase(f, R, C, cells):
    """sqrt(sum x_ij (df/dx_ij)^2) by complex-step derivatives."""
    h, total = 1e-30, 0.0
    for k in range(R * C):
        x = [complex(v) for v in cells]
        x[k] += complex(0, h)
        total += cells[k] * (f(x).imag / h) ** 2
    return total ** 0.5


def somers_symmetric(R, C):
    def f(x):
        N = sum(x)
        r = [sum(x[i * C:(i + 1) * C]) for i in range(R)]
        c = [sum(x[i * C + j] for i in range(R)) for j in range(C)]
        P = Q = 0
        for i in range(R):
            for j in range(C):
                for k in range(R):
                    for m in range(C):
                        if (k - i) * (m - j) > 0:
                            P += x[i * C + j] * x[k * C + m]
                        elif (k - i) * (m - j) < 0:
                            Q += x[i * C + j] * x[k * C + m]
        wr = N * N - sum(v * v for v in r)
        wc = N * N - sum(v * v for v in c)
        return 2 * (P - Q) / (wr + wc)
    return f


def cpp(values):
    return "{" + ", ".join(repr(float(v)) for v in values) + "}"


def main():
    lines = ["// Written by tests/reference/association_reference.py; do not edit."]
    with tempfile.TemporaryDirectory() as work:
        lines.append("// Adjusted residuals, Bonferroni- and Holm-adjusted probabilities, Wilson limits at"
                     " 95% of each cell's share of its row (R prop.test).")
        lines.append("inline const std::vector<ResidualReference> kResidualReferences = {")
        for name, R, C, cells in TABLES:
            m = r_matrix(R, cells)
            v = rscript(f"m <- {m}; z <- t(suppressWarnings(chisq.test(m))$stdres); p <- 2 * pnorm(-abs(z)); "
                        "w <- sapply(seq_along(m), function(k) { i <- (k - 1) %/% ncol(m) + 1; "
                        "j <- (k - 1) %% ncol(m) + 1; prop.test(m[i, j], sum(m[i, ]), correct = FALSE)$conf.int }); "
                        "cat(format(c(z, p.adjust(p, 'bonferroni'), p.adjust(p, 'holm'), w), digits = 17))")
            n = R * C
            lines.append(f'    {{"{name}", {R}, {C}, {cpp(cells)}, {cpp(v[:n])}, {cpp(v[n:2 * n])}, '
                         f'{cpp(v[2 * n:3 * n])}, {cpp(v[3 * n::2])}, {cpp(v[3 * n + 1::2])}}},')
        lines.append("};")

        name, R, C, cells = PROPORTIONS
        lines.append("// Column-proportion probabilities per row: pairs (j, k), j < k, of columns of 30 and"
                     " more (R prop.test(correct = FALSE), p.adjust bonferroni then holm within the row).")
        lines.append("inline const ProportionReference kProportionReference = {")
        lines.append(f'    "{name}", {R}, {C}, {cpp(cells)}, {{')
        for i in range(R):
            v = rscript(f"m <- {r_matrix(R, cells)}; i <- {i + 1}; ok <- which(colSums(m) >= 30); "
                        "pr <- combn(ok, 2); p <- apply(pr, 2, function(jk) prop.test(m[i, jk], colSums(m)[jk], "
                        "correct = FALSE)$p.value); cat(format(c(p.adjust(p, 'bonferroni'), p.adjust(p, 'holm')),"
                        " digits = 17))")
            lines.append(f"        {cpp(v)},")
        lines.append("    }};")

        lines.append("// Cramer's V intervals: X2, df, N, m, level, lower, upper (uniroot on R's pchisq).")
        lines.append("inline const std::vector<VIntervalReference> kVIntervalReferences = {")
        for name, R, C, cells in TABLES + [("independence", 2, 2, [10, 20, 30, 60]),
                                           ("near_independence", 2, 2, [10, 20, 31, 60]),
                                           ("perfect", 2, 2, [25, 0, 0, 15])]:
            for level in LEVELS:
                m = r_matrix(R, cells)
                v = rscript(
                    f"m <- {m}; x <- suppressWarnings(chisq.test(m, correct = FALSE))$statistic; "
                    f"df <- ({R} - 1) * ({C} - 1); a <- (1 - {level}) / 2; N <- sum(m); k <- min(dim(m)) - 1; "
                    "ncp <- function(target) if (pchisq(x, df) <= target) 0 else "
                    "uniroot(function(l) pchisq(x, df, ncp = l) - target, c(0, 10 * x + 100), tol = 1e-13)$root; "
                    "lo <- min(sqrt(ncp(1 - a) / (N * k)), 1); hi <- min(sqrt(ncp(a) / (N * k)), 1); "
                    "v <- sqrt(x / (N * k)); lo <- min(lo, v); hi <- max(hi, v); "
                    f"e <- cramers_v(m, ci = {level}, adjust = FALSE, alternative = 'two.sided'); "
                    "cat(format(c(x, df, N, k + 1, lo, hi, e$CI_low, e$CI_high), digits = 17))")
                assert abs(v[4] - v[6]) < 2e-3 and abs(v[5] - v[7]) < 2e-3, (name, v)
                lines.append(f'    {{"{name}", {cpp([*v[:4], level, *v[4:6]])}}},')
        lines.append("};")

        lines.append("// Directional measures (PSPP; the symmetric d's ASE by complex-step delta method):"
                     " d_row, ase, d_sym, ase, lambda_row, ase, lambda_sym, ase, U_row, ase, U_sym, ase.")
        lines.append("inline const std::vector<DirectionalReference> kDirectionalReferences = {")
        for name, R, C, cells in TABLES:
            v = pspp_directional(R, C, cells, work)
            sym_d = v[("Somers' d", "Symmetric")][0]
            sym_d_ase = complex_step_ase(somers_symmetric(R, C), R, C, cells)
            fields = [*v[("Somers' d", "r Dependent")], sym_d, sym_d_ase, *v[("Lambda", "r Dependent")],
                      *v[("Lambda", "Symmetric")], *v[("Uncertainty Coefficient", "r Dependent")],
                      *v[("Uncertainty Coefficient", "Symmetric")]]
            lines.append(f'    {{"{name}", {R}, {C}, {cpp(cells)}, {cpp(fields)}}},')
        lines.append("};")

    lines.append("// 2 x 2 risks at 95% (statsmodels): RR column 1, lower, upper, RR column 2, lower, upper,"
                 " risk difference, Newcombe lower, upper.")
    lines.append("inline const std::vector<RiskReference> kRiskReferences = {")
    for name, cells in TWO_BY_TWO:
        a, b, c, d = cells
        shift = 0.5 if 0 in cells else 0.0
        t1 = Table2x2(np.array([[a, b], [c, d]], dtype=float) + shift)
        t2 = Table2x2(np.array([[b, a], [d, c]], dtype=float) + shift)
        lo, hi = confint_proportions_2indep(a, a + b, c, c + d, method="newcomb", compare="diff")
        fields = [t1.riskratio, *t1.riskratio_confint(0.05), t2.riskratio, *t2.riskratio_confint(0.05),
                  a / (a + b) - c / (c + d), lo, hi]
        lines.append(f'    {{"{name}", {cpp(cells)}, {cpp(fields)}}},')
    lines.append("};")

    lines.append("// Stratified 2 x 2 (statsmodels): Breslow-Day, Tarone, MH odds ratio, 95% lower, upper.")
    lines.append("inline const std::vector<StrataReference> kStrataReferences = {")
    for name, strata in STRATA:
        used = [np.array([[a, b], [c, d]], dtype=float) for a, b, c, d in strata if a + b + c + d > 0]
        st = StratifiedTable(used)
        lo, hi = st.oddsratio_pooled_confint(0.05)
        flat = [x for s in strata for x in s]
        r = rscript(f"a <- array(c({', '.join(str(x) for s in strata if sum(s) > 0 for x in (s[0], s[2], s[1], s[3]))}),"
                    " c(2, 2, " + str(len(used)) + ")); cat(format(mantelhaen.test(a, exact = FALSE)$conf.int,"
                    " digits = 17))")
        assert abs(r[0] - lo) < 1e-9 * lo and abs(r[1] - hi) < 1e-9 * hi, (name, r, lo, hi)
        fields = [st.test_equal_odds(adjust=False).statistic, st.test_equal_odds(adjust=True).statistic,
                  st.oddsratio_pooled, lo, hi]
        lines.append(f'    {{"{name}", {len(strata)}, {cpp(flat)}, {cpp(fields)}}},')
    lines.append("};")

    lines.append("// Weighted kappa (vcd::Kappa over the union of the levels): linear value, ASE, quadratic"
                 " value, ASE.")
    lines.append("inline const std::vector<KappaReference> kKappaReferences = {")
    for name, rows, cols, cells in KAPPA:
        scale = sorted(set(rows) | set(cols))
        sq = np.zeros((len(scale), len(scale)))
        for i, rc in enumerate(rows):
            for j, cc in enumerate(cols):
                sq[scale.index(rc), scale.index(cc)] = cells[i * len(cols) + j]
        m = r_matrix(len(scale), [int(x) for x in sq.flatten()])
        v = rscript(f"m <- {m}; cat(format(c(Kappa(m)$Weighted, Kappa(m, weights = 'Fleiss-Cohen')$Weighted),"
                    " digits = 17))")
        for wt, (k, se) in (("linear", v[:2]), ("quadratic", v[2:])):
            s = cohens_kappa(sq, wt=wt)
            assert abs(s.kappa - k) < 1e-9 and abs(s.std_kappa - se) < 1e-9, (name, wt, s.kappa, k)
        lines.append(f'    {{"{name}", {cpp(rows)}, {cpp(cols)}, {cpp(cells)}, {cpp(v)}}},')
    lines.append("};")
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
