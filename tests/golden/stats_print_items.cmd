# Which statistics rows the print items give. Unweighted, 24 cases: r * t expects 4 in each of its six
# cells, so the low-count warning comes although no statistic is asked for.
USE stats_items.csv
PRINT FREQ
TABULATE r * t
FORMAT 4
FREQUENCY n
# r * c is (15, 13 / 13, 15). Fisher's test alone: one test-block table with the heading and the
# probability column only (R fisher.test: 0.7896).
PRINT FISH
TABULATE r * c
# Measures alone: the measure block is the only table (PSPP CROSSTABS: gamma 0.1421, ASE 0.2625;
# Spearman 0.0714, ASE 0.1333).
PRINT GAMM RHO
TABULATE r * c
# Cramer's V under its own keyword: not for a 2 x 2 table (it is |phi| there), but for the 2 x 3 table
# (8, 8, 12 / 12, 8, 8; vcd assocstats: 0.1690).
PRINT CRAM
TABULATE r * c
TABULATE r * t
# No statistics for a four-way table, nor for a three-way table that is not 2 x 2 x K (2 x 3 x 2).
PRINT STAT
TABULATE r * c * s * t
TABULATE r * t * c
# (0, 13 / 13, 15): the odds ratio is 0, its logarithm and that one's standard error are missing; the
# chi-squares stand (R chisq.test: X2 8.8380, Yates 6.8239; G2 12.5475).
FREQUENCY n0
PRINT CHIS LRCH YATE ODDS
TABULATE r * c
# A statistics block names its table, except right after the table's own displays (ROWP, the vertical
# table); each table of a command names its own.
FREQUENCY n
PRINT ROWP CHIS
TABULATE r * c
PRINT VERT CHIS
TABULATE r
PRINT CHIS
TABULATE r s * c
