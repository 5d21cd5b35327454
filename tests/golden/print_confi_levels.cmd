# CONFI levels: 1.5 is held at 0.99999 (title 100%), -0.3 becomes 0 (no intervals), a later CONFI
# replaces an earlier one, DELTA changes nothing. Limits worked from the formulas with the level in
# single precision: 0.99999 gives 28.01 to 0.63 ... 61.59 to 17.40; 0.90 gives 18.55 to 4.18 ...
USE print_colours.csv
FREQUENCY n
PRINT NONE
TABULATE colour / CONFI 1.5
TABULATE colour / CONFI -0.3
TABULATE colour / CONFI 0.95 CONFI 0.9 DELTA
