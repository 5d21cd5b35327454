# args: --format html
# Adjusted standardized residuals (R: chisq.test()$stdres): the 3 x 3 table 12 5 3 / 4 15 6 / 2 7 20
# (4.3532, -1.2492, -2.5941 / -1.1922, 3.0013, -1.9118 / -2.8051, -1.7714, 4.2122), marked from |z| 1.96
# and from 3; a table wider than the page in column blocks on both pages. STAN is printed before it.
USE stats_square.csv
FREQUENCY n1
FORMAT 4
PRINT STAN ADJR
TABULATE r * c
PRINT ADJR
TABULATE r * c / MARK 3
# Their probabilities over the 9 cells (R p.adjust of 2 pnorm(-|z|)): Bonferroni 0.0001, 1, 0.0854 /
# 1, 0.0242, 0.5031 / 0.0453, 0.6884, 0.0002; Holm 0.0001, 0.4232, 0.0474 / 0.4232, 0.0188, 0.2236 / ...
PRINT ADJP
TABULATE r * c
TABULATE r * c / ADJUST HOLM
PRINT ADJR ADJP
USE print_towns.csv
FREQUENCY n
LABEL town 1 'Aberdeen' 2 'Brighton' 3 'Cambridge' 4 'Dover' 5 'Exeter' 6 'Falmouth' 7 'Grantham'
LABEL town 8 'Hastings' 9 'Inverness' 10 'Jedburgh' 11 'Kendal' 12 'Ludlow'
FORMAT 2
PAGE 80
TABULATE smoker * town
PAGE 125
TABULATE smoker * town
# A row of zero total has no adjusted residual (the missing value), and no probability; the 4 others
# are adjusted for 4.
USE print_zeros.csv
FREQUENCY n
TABULATE smoker * sex / ADJUST HOLM
