# No variables: every variable of the file, one-way; an empty first list with a crossing crosses them all.
USE tab_listing.csv
TABULATE / LIST
TABULATE * mood / LIST
