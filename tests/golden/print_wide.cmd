# A table wider than the page, in column blocks on the 80- and the 125-character page.
USE print_towns.csv
FREQUENCY n
LABEL town 1 'Aberdeen' 2 'Brighton' 3 'Cambridge' 4 'Dover' 5 'Exeter' 6 'Falmouth' 7 'Grantham'
LABEL town 8 'Hastings' 9 'Inverness' 10 'Jedburgh' 11 'Kendal' 12 'Ludlow'
LABEL smoker 1 'yes' 2 'no'
PRINT FREQ PERC
PAGE 80
TABULATE smoker * town
PAGE 125
TABULATE smoker * town
# The column-dependent bodies past the first column block: each block's columns use their own column sums.
PRINT COLP EXPE DEVI STAN
PAGE 80
TABULATE smoker * town
