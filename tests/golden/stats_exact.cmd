# Exact and Monte Carlo tests of a 3 x 5 table that R's fisher.test refuses with its default workspace
# (with a larger one: 5.743062e-07); the Monte Carlo estimates asked for and past the memory budget
# (the Pearson p alone past 1 MB); weighted counts that are not whole; the options' errors.
USE stats_exact.csv
FREQUENCY n
PRINT CHIS EXAC
FORMAT 9
TABULATE r * c / EXACT 600
PRINT MONT
TABULATE r * c / MONTE 2000 7
PRINT EXAC
TABULATE r * c / EXACT 600 0.001 MONTE 500
TABULATE r * c / EXACT 600 1 MONTE 500
WEIGHT w
TABULATE r * c
WEIGHT OFF
TABULATE r * c / EXACT 0
TABULATE r * c / MONTE 1.5
TABULATE r * c / EXACT
