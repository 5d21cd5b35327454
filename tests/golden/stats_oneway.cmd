# One-way tables: 10, 20, 30 gives X2 = 10 with 2 df; a level whose cases all have frequency 0 still
# expects N / C: 0, 5, 95 gives X2 = 171.50.
USE stats_oneway.csv
PRINT CHIS
FREQUENCY n1
TABULATE v
FREQUENCY n2
TABULATE v
