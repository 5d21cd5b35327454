# A CSV file that cannot be read is one error line naming it, with the line and column where there is
# one; the file in use before stays in use, and the exit status is 1.
USE tab_small.csv
USE bad_empty.csv
USE bad_ragged.csv
USE bad_quote.csv
USE bad_unnamed.csv
USE bad_duplicate.csv
USE bad_missing.csv
TABULATE region / LIST
