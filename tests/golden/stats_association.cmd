# The association extensions of the statistics table. The 3 x 3 table (12 5 3 / 4 15 6 / 2 7 20): the
# measures in both directions (PSPP: d row 0.5114, symmetric 0.5095; lambda 0.4 both; U row 0.1839,
# symmetric 0.1846), weighted kappa (vcd: linear 0.4964, quadratic 0.5500) and the intervals (V 0.2721
# to 0.6035 at 95%). STAT alone prints none of them.
USE stats_square.csv
FREQUENCY n1
FORMAT 4
PRINT CINT DIRS WKAP
TABULATE r * c
TABULATE r * c / LEVEL 0.9
# Ratings on overlapping scales, rows 1 to 3 and columns 2 to 4, paired by value on a scale of 4 levels
# (vcd: linear 0.0682, quadratic 0.2248).
USE stats_paired.csv
FREQUENCY n
PRINT WKAP
TABULATE r * c
# Risks of the 2 x 2 table 10 20 / 30 40 (statsmodels: RR 0.7778, 0.4382 to 1.3806; difference -0.0952,
# Newcombe -0.2783 to 0.1143), and of one with a zero cell, named in the output.
USE stats_2x2.csv
FREQUENCY n1
PRINT RISK
TABULATE r * c
FREQUENCY n5
TABULATE r * c
# Breslow-Day of two strata with equal odds ratios (0, Tarone 0) and the common odds ratio's interval.
USE stats_strata.csv
PRINT MANT BRES
FREQUENCY n1
TABULATE s * r * c
# Bad values of the options: one error each, no table.
TABULATE s * r * c / LEVEL 1.5
TABULATE s * r * c / ADJUST SOMETIMES
TABULATE s * r * c / MARK
