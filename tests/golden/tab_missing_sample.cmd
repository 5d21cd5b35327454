# Missing values are left out, or form a category of their own with MISSING; SAMPLE lasts one command.
USE tab_small.csv
TABULATE region / LIST
TABULATE region * sex / MISSING LIST
TABULATE region / LIST
TABULATE age / SAMPLE 4 7 LIST
TABULATE age / LIST
