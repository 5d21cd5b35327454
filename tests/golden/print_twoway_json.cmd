# args: --format json
# A 2 x 2 table with counts 1, 2 / 3, 4 in every display kind.
USE print_smokers.csv
FREQUENCY n
LABEL smoker 1 'yes' 2 'no'
LABEL sex 1 'female' 2 'male'
PRINT FREQ PERC ROWP COLP EXPE DEVI STAN
TABULATE smoker * sex
FORMAT 4
PRINT STAN
TABULATE smoker * sex
