# args: --format json
# JSON keeps a probability's full value (R chisq.test: 1.1322e-14) beside the text "<0.001".
USE readable_faults.csv
FREQUENCY n
PRINT CHIS
TABULATE region * answer
