# args: ENV:KORVA_TEST_HALT=NEXTBY_EX
# A halt at the end of the BY groups skips the driver's closing steps; the event's closing steps still
# restore the categories (so MISSING ends with its command) and clear the sample. Each command halts.
USE tab_small.csv
TABULATE region / MISSING SAMPLE 4 7 LIST
TABULATE region / LIST
TABULATE region * sex / LIST
