# A 3 x 3 table (R: X2 31.5406, G2 29.5951, kappa 0.445, gamma 0.6982) and a symmetric one
# (symmetry chi-square 0 with 3 df). Cramer's V alone is printed for tables beyond 2 x 2.
USE stats_square.csv
FREQUENCY n1
PRINT STAT
FORMAT 4
TABULATE r * c
FREQUENCY n2
PRINT MCNE CRAM
TABULATE r * c
