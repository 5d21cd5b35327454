# A label of 20 characters makes the column width 12 and is wrapped over lines within it (in full in
# HTML and JSON). At width 12 the decimals setting 10 stays 10 and 13 becomes 8; the column then widens to
# hold every value with those decimals (100 with 10 decimals takes 14 characters).
USE print_smokers.csv
FREQUENCY n
LABEL sex 1 'Twenty characters ok' 2 'male'
PRINT PERC
TABULATE smoker * sex
FORMAT 10
TABULATE smoker * sex
FORMAT 13
TABULATE smoker * sex
