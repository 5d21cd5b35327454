# Every statistic of the 2 x 2 table (10, 20 / 30, 40): phi -0.0891, V 0.0891, Q -0.2, Y -0.1010,
# gamma -0.2, tau-b -0.0891, tau-c -0.08, d -0.0952, rho -0.0891; no lambda (its variance term is 0).
USE stats_2x2.csv
FREQUENCY n1
PRINT STAT
FORMAT 4
TABULATE r * c
# Both row maxima in the modal column: lambda is left out, the uncertainty coefficient is not
# (0.0281, ASE 0.0340).
FREQUENCY n2
TABULATE r * c
# A zero cell: the odds ratio and its logarithm are missing.
FREQUENCY n5
PRINT ODDS YULE
TABULATE r * c
