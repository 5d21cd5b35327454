# Column letters under a survey design (strata and clusters): the pairs are tested with their design-based
# standard errors. R's survey package (tests/reference/column_letters_design.R), two-sided p, Bonferroni
# within the row: row 1 A > B 0.0165, A > C 0.0276, A > D 0.2923; row 3 B > A 0.0133, D > A 0.0193,
# C > A 0.1562; unadjusted: row 1 A > D 0.0487 (D), row 2 B > D 0.0505 and C > D 0.0670 (d, d), row 3
# C > A 0.0260. Without the design the weights are counts and the pooled tests give other letters.
USE survey_design.csv
WEIGHT w
DESIGN STRATA stratum CLUSTER psu
FORMAT 1
PRINT CLET
TABULATE a3 * b4
TABULATE a3 * b4 / ADJUST NONE
DESIGN OFF
TABULATE a3 * b4
