# Column-proportion letters of the 3 x 4 table 30 12 20 5 / 20 25 12 8 / 10 15 30 5 (column totals 60,
# 52, 62, 18; column D is below the base of 30). R prop.test(correct = FALSE) with p.adjust within the
# row: Bonferroni row 1 A > B 0.0100; row 2 B > C 0.0033; row 3 C > A 0.0006. Holm adds row 1 A > C
# 0.0927 (c) and row 3 C > B 0.0670 (b). A BASE of 10 tests D too. Both page widths.
USE print_letters.csv
FREQUENCY n
FORMAT 1
PRINT CLET
TABULATE answer * group
TABULATE answer * group / ADJUST HOLM
TABULATE answer * group / BASE 10
PAGE 80
LABEL group 1 'Group one' 2 'Group two' 3 'Group three' 4 'Group four'
TABULATE answer * group
# Weights are taken as counts, and the output says so. The base counts cases (each line of the file one):
# every column is below 30, and a BASE of 2 tests them all.
FREQUENCY OFF
WEIGHT n
PAGE 125
TABULATE answer * group
TABULATE answer * group / BASE 2
