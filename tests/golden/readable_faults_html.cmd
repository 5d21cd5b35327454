# args: --format html
# The HTML page shows a small probability as <0.001, whole df and the labels beyond ASCII.
USE readable_faults.csv
FREQUENCY n
PRINT FREQ CHIS FISH
TABULATE region * answer
