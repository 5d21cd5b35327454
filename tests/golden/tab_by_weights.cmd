# BY groups with a frequency and a weight variable: frequency 3 with weight 0.5 counts 1.5.
USE tab_small.csv
WEIGHT wt
FREQUENCY fq
TABULATE age / LIST
BY grp
TABULATE age sex * region / LIST
