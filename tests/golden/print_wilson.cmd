# Wilson intervals of the percentages (R prop.test(correct = FALSE)$conf.int): of 10 in 100 cases 5.5229
# to 17.4366, of 10 in the row of 30 19.2305 to 51.2199, of 10 in the column of 40 14.1871 to 40.1940;
# upper limits on the first line of a row, lower on the second; LEVEL 0.9 narrows them.
USE stats_2x2.csv
FREQUENCY n1
FORMAT 4
PRINT PERI ROWI COLI
TABULATE r * c
PRINT ROWI
TABULATE r * c / LEVEL 0.9
# A row and a column of zero total: their row or column limits are missing.
USE print_zeros.csv
FREQUENCY n
PRINT ROWI COLI
TABULATE smoker * sex
# A one-way table has PERI only.
PRINT PERI ROWI
TABULATE smoker
