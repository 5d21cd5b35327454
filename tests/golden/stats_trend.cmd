# A 2 x 4 table with a linear trend: Cochran's row has 1 df (R prop.trend.test: 20).
USE stats_trend.csv
FREQUENCY n
PRINT CHIS COCH LAMB UNCE
FORMAT 4
TABULATE r * c
