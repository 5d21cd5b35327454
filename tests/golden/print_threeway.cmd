# A three-way table: one layer per area; the second area's cells are all empty.
USE print_layers.csv
FREQUENCY n
LABEL area 1 'north' 2 'centre' 3 'south'
PRINT FREQ PERC
TABULATE area * smoker * age
