# TABULATE without a data file: the module's error 13; after USE the same command reaches the module.
TABULATE
USE tab_listing.csv
TABULATE / LIST
