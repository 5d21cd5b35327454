# A row and a column whose sums are 0: the percentages, expected values and residuals.
USE print_zeros.csv
FREQUENCY n
PRINT ROWP COLP EXPE DEVI STAN
TABULATE smoker * sex
