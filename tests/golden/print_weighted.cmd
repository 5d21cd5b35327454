# A weighted table: counts keep their fractions and are printed with the decimals setting.
USE print_weights.csv
WEIGHT w
PRINT FREQ ROWP EXPE
TABULATE smoker * sex
FORMAT 3
PRINT FREQ
TABULATE smoker * sex
