# A one-way table: counts, percentages of the total and 95% simultaneous intervals.
USE print_colours.csv
FREQUENCY n
LABEL colour 1 'red' 2 'green' 3 'blue' 4 'yellow'
PRINT FREQ PERC
TABULATE colour / CONFI 0.95
