# Fisher's exact test of large tables (R fisher.test: 0.02509023, 0.0001716711); "FISH" alone prints one
# test row.
USE stats_2x2.csv
PRINT FISH
FORMAT 6
FREQUENCY n3
TABULATE r * c
FREQUENCY n4
TABULATE r * c
