# Every way a TABULATE command line is refused; after LIST MISSING and a bad word the missing-value mode is
# what it was before the command.
USE tab_small.csv
TABULATE age * * sex
TABULATE age 5
TABULATE age *
TABULATE age * sex region
TABULATE age / MI
TABULATE age / MISXYZ LIST
TABULATE age / CONFI
TABULATE age / CONFI abc
TABULATE age * sex / CONFI 0.95
TABULATE region / LIST MISSING BOGUS
TABULATE region / LIST
TABULATE nosuch
