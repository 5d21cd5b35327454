# Message 24: every case has a missing factor, or the table total is 0; a file without cases is silent.
USE tab_zero.csv
TABULATE m / LIST
WEIGHT w
TABULATE x / LIST
USE tab_nocase.csv
TABULATE x * y / LIST
