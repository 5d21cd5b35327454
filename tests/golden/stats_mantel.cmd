# Mantel-Haenszel test of 2 x 2 x 2 tables: two strata (10, 20 / 30, 40) give X = 1.203125 and OR 0.6667;
# equal strata give X = 0 (the correction stops at 0); strata without b c products leave only the odds
# ratio missing (R: X = 9.7327).
USE stats_strata.csv
PRINT MANT
FORMAT 4
FREQUENCY n1
TABULATE s * r * c
FREQUENCY n2
TABULATE s * r * c
FREQUENCY n3
TABULATE s * r * c
